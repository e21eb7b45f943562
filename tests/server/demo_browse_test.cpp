// The demonstration site browsed over the real server on loopback, as a WML handset, an XHTML
// Mobile Profile handset and a desktop browser: from the home page through every section and
// content to the downloads, each page well-formed in its markup and every link and picture on
// it answering; and the answers to ids and paths that name nothing. On both database engines.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

// Pages that the front pages link to and that belong to other parts of the site (members,
// messages, orders, bookmarks): they are not followed here.
const std::set<std::string> kOtherPages = {"register.asp", "login.asp", "logout.asp", "msgbox.asp",
                                           "marker.asp",   "trade.asp", "upload.asp", "log.asp"};

class DemoBrowseTest : public testing::OnEachEngine<testing::LoopbackSiteTest> {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = tmp_ / "site";
        init.admin_password = "demo-password";
        init.demo = true;
        root_ = init.root;
        StartServer(init);
    }

    int32_t Downloads(int32_t mark) const {
        return shared::ToLng(platform::Variant(
            Value("SELECT Download FROM ZAVIO_MATTER WHERE Mark=" + std::to_string(mark))));
    }

    std::string root_;
};

struct Handset {
    std::string name;
    std::string accept;
    std::string content_type;
    std::string root;
};

const std::vector<Handset> kHandsets = {
    {"WML", "text/vnd.wap.wml, image/vnd.wap.wbmp", "text/vnd.wap.wml", "wml"},
    {"XHTML MP", "application/vnd.wap.xhtml+xml, application/xhtml+xml, text/html, image/gif",
     "application/vnd.wap.xhtml+xml", "html"},
    {"desktop", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
     "application/xhtml+xml", "html"},
};

// The addresses of the links and pictures of a page, entities resolved.
std::vector<std::string> Addresses(const std::string& body) {
    static const std::regex kAddress(R"re((?:href|src)="([^"]*)")re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), kAddress);
         it != std::sregex_iterator(); ++it) {
        out.push_back(platform::Replace((*it)[1].str(), "&amp;", "&"));
    }
    return out;
}

std::string PageName(const std::string& target) {
    const std::string path = target.substr(0, target.find('?'));
    return path.substr(path.rfind('/') + 1);
}

TEST_P(DemoBrowseTest, EveryPageAndLinkFromHomeToDownloadsForEachHandset) {
    std::vector<Handset> rounds = kHandsets;
    rounds.push_back(kHandsets[1]);
    rounds.back().name = "XHTML MP, media links in path form";
    for (const Handset& h : rounds) {
        if (h.name.find("path form") != std::string::npos) {
            // The settings document is read again by the next page.
            const std::string config = root_ + "/config/config.xml";
            std::ifstream in(config);
            std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            xml = platform::Replace(xml, "<IsRewrite>0</IsRewrite>", "<IsRewrite>1</IsRewrite>");
            // The pages stored so far hold the other form of the links: this round builds its own.
            for (const char* kind : {"CacheIndex", "CacheStaple", "CacheContent"}) {
                const std::size_t open = xml.find("<" + std::string(kind) + ">");
                const std::size_t close = xml.find("</" + std::string(kind) + ">");
                ASSERT_NE(open, std::string::npos);
                xml.replace(open, close - open, "<" + std::string(kind) + ">0");
            }
            std::ofstream(config) << xml;
            application_->Remove(shared::GetAppCacheKey("Zavio.Config"));
        }
        std::deque<std::string> queue = {"/"};
        std::set<std::string> seen = {"/"};
        std::set<std::string> kinds;  // the kinds of answers reached
        while (!queue.empty()) {
            const std::string target = queue.front();
            queue.pop_front();
            const auto r = Get(target, h.accept);
            ASSERT_TRUE(r) << h.name << " " << target;
            ASSERT_EQ(r->status, 200) << h.name << " " << target << "\n" << r->body;
            const std::string name = PageName(target);
            const bool media = name == "view.asp" || target.find("/download/") != std::string::npos;
            if (media || target.starts_with("/images/")) {
                EXPECT_FALSE(r->body.empty()) << target;
                EXPECT_EQ(r->Header("X-Content-Type-Options"), "nosniff") << target;
                kinds.insert(media ? "download " + r->Header("Content-Type") : "picture");
                continue;
            }
            kinds.insert(name.empty() ? "index.asp" : name);
            EXPECT_EQ(r->Header("Content-Type"), h.content_type + "; charset=utf-8")
                << h.name << " " << target;
            platform::xml::Document page;
            ASSERT_TRUE(page.LoadXml(r->body))
                << h.name << " " << target << ": " << page.ParseErrorReason() << "\n"
                << r->body;
            EXPECT_EQ(page.DocumentElement()->Name(), h.root) << h.name << " " << target;
            // No placeholder is left; a WML form's own variables ($(id1), ...) are the card's.
            EXPECT_FALSE(std::regex_search(r->body, std::regex(R"(\$\((?!id[0-9]+\)))")))
                << h.name << " " << target << "\n"
                << r->body;
            for (std::string address : Addresses(r->body)) {
                // A form's action is relative to the page, which lies in the home folder.
                if (!address.starts_with("/") && address.find("://") == std::string::npos)
                    address.insert(0, "/");
                ASSERT_TRUE(address.starts_with("/"))
                    << h.name << " " << target << " links to " << address;
                if (kOtherPages.contains(PageName(address))) continue;
                // The visitor's memory id differs per link; the rest of the address names the page.
                const std::string key =
                    std::regex_replace(address, std::regex("MEMID=[A-Z0-9]*"), "MEMID=");
                if (seen.insert(key).second) queue.push_back(address);
            }
            ASSERT_LT(seen.size(), 400U) << "the crawl does not end";
        }
        for (const char* kind : {"index.asp", "staple.asp", "content.asp", "picture"}) {
            EXPECT_TRUE(kinds.contains(kind)) << h.name << " never reached " << kind;
        }
        // The query form of the media page names no type, so only the path form tells the JAD
        // link from the JAR link.
        std::vector<std::string> types = {"image/", "audio/midi", "application/java-archive"};
        if (h.name.find("path form") != std::string::npos)
            types.emplace_back("text/vnd.sun.j2me.app-descriptor");
        for (const std::string& type : types) {
            const bool found = std::any_of(kinds.begin(), kinds.end(), [&](const std::string& k) {
                return k.starts_with("download " + type);
            });
            EXPECT_TRUE(found) << h.name << " downloaded no " << type;
        }
        if (h.name == "WML") {
            EXPECT_TRUE(kinds.contains("download image/vnd.wap.wbmp"))
                << "a WML handset gets its pictures as WBMP";
        }
    }
    // Every download counted; the snake game (mark 0x1005) is linked from one content page.
    EXPECT_GE(Downloads(0x1005), 4);
}

// The demo site with crafted contents, browsed as a guest, as a logged-in member and as a
// visitor who came through a partner: a member's content whose title and body hold placeholders
// and whose nick holds a control character, and a content of markup, entities and Chinese cut
// into pages of seven characters. Every page reached is well-formed and holds no placeholder, no
// link to another site, and no visitor's memory id in its text.
TEST_P(DemoBrowseTest, CraftedContentsForAGuestAMemberAndAPartnersVisitor) {
    const std::string member = "CRAWLMEMBER5000100000000";
    ASSERT_EQ(member.size(), 24U);
    {
        const auto run = [&](const std::string& sql) { Sql(sql); };
        run("INSERT INTO ZAVIO_USER (UserId,Nick,Status) VALUES (50001,'小\x01明',9999)");
        run("INSERT INTO ZAVIO_CONTENT "
            "(SeqId,StapleId,StapleTitle,Title,Content,Length,Mark,Examine,UserId,UserName,"
            "Intime) VALUES (101,2,'国内新闻','$(BackHome,1,http://evil.example/,点我)$(MEMID)',"
            "'会员写的$(MEMID)正文$(ContentPhone)%24%28CoopId%29',0,'1_2',1,50001,'小\x01明',"
            "1700000000)");
        run("INSERT INTO ZAVIO_CONTENT "
            "(SeqId,StapleId,StapleTitle,Title,Content,Length,IsWML,Mark,Examine,Intime) "
            "VALUES (102,3,'国际新闻','分页的内容','<b>粗体&amp;文字</b>普通&#x4E2D;&#20013;<a "
            "href=\"staple.asp?"
            "StapleId=3\">链接文字</a>\n<i>斜[link,href=staple.asp?StapleId=2,text=看]体<u>下划线</"
            "u></i>"
            "<!-- 注释 -->末尾&lt;完&gt;中文字符',7,1,'1_3',1,1700000000)");
        run("INSERT INTO ZAVIO_COOP (UserId,Domain,Staple) VALUES "
            "('partner','partner.example','1')");
        run("INSERT INTO ZAVIO_COOP_ELEMENT (CoopId,StapleId,Category,Title,Content) VALUES "
            "(1,1,0,'合作方首页','http://partner.example/')");
        // Logged in as the login page does it: the member's row copied into a visitor memory.
        const std::string seq_id = Value("SELECT SeqId FROM ZAVIO_USER WHERE UserId=50001");
        std::ofstream(root_ + "/memory/" + member + ".mem")
            << "0;127.0.0.1;seqid=" << seq_id
            << ";userid=50001;nick=小\x01明;status=9999;msgnew=0;msgrecv=0;msgsend=0";
    }

    struct Visitor {
        std::string name;
        std::string start;
        std::string other_host;  // the one other site its pages may link to
    };
    const std::vector<Visitor> visitors = {
        {"guest", "/", ""},
        {"member", "/?MEMID=" + member, ""},
        {"partner's visitor", "/?CoopId=1", "http://partner.example/"}};
    for (const Handset& h : {kHandsets[0], kHandsets[1]}) {
        for (const Visitor& v : visitors) {
            const std::string who = h.name + ", " + v.name;
            std::deque<std::string> queue = {v.start};
            std::set<std::string> seen = {v.start};
            std::set<int> body_pages;  // of the content cut into pages
            bool member_content = false;
            while (!queue.empty()) {
                const std::string target = queue.front();
                queue.pop_front();
                const auto r = Get(target, h.accept);
                ASSERT_TRUE(r) << who << " " << target;
                ASSERT_EQ(r->status, 200) << who << " " << target << "\n" << r->body;
                const std::string name = PageName(target);
                if (name == "view.asp" || target.find("/download/") != std::string::npos ||
                    target.starts_with("/images/")) {
                    continue;
                }
                platform::xml::Document page;
                ASSERT_TRUE(page.LoadXml(r->body))
                    << who << " " << target << ": " << page.ParseErrorReason() << "\n"
                    << r->body;
                EXPECT_FALSE(std::regex_search(r->body, std::regex(R"(\$\((?!id[0-9]+\)))")))
                    << who << " " << target << "\n"
                    << r->body;
                EXPECT_EQ(r->body.find('\x01'), std::string::npos) << who << " " << target;
                // The memory id stands only in addresses and form values, never in the text.
                const std::string text =
                    std::regex_replace(r->body, std::regex(R"("[^"]*")"), "\"\"");
                EXPECT_EQ(text.find(member), std::string::npos) << who << " " << target << "\n"
                                                                << r->body;
                if (target == v.start && v.name == "member") {
                    EXPECT_NE(r->body.find("我的信箱"), std::string::npos)
                        << who << ": not logged in\n"
                        << r->body;
                }
                if (target.find("ContentId=101") != std::string::npos) {
                    member_content = true;
                    EXPECT_NE(r->body.find("发 布 人："), std::string::npos) << who << "\n"
                                                                             << r->body;
                }
                if (target.find("ContentId=102") != std::string::npos) {
                    const std::size_t at = target.find("PageId=");
                    body_pages.insert(at == std::string::npos ? 1
                                                              : std::stoi(target.substr(at + 7)));
                }
                for (std::string address : Addresses(r->body)) {
                    if (!v.other_host.empty() && address == v.other_host) continue;
                    if (!address.starts_with("/") && address.find("://") == std::string::npos)
                        address.insert(0, "/");
                    ASSERT_TRUE(address.starts_with("/"))
                        << who << " " << target << " links to " << address;
                    if (kOtherPages.contains(PageName(address))) continue;
                    const std::string key =
                        std::regex_replace(address, std::regex("MEMID=[A-Z0-9]*"), "MEMID=");
                    if (seen.insert(key).second) queue.push_back(address);
                }
                ASSERT_LT(seen.size(), 600U) << who << ": the crawl does not end";
            }
            EXPECT_TRUE(member_content) << who << " never reached the member's content";
            EXPECT_GE(body_pages.size(), 8U) << who << " read too few pages of the cut content";
        }
    }
}

TEST_P(DemoBrowseTest, IdsAndPathsThatNameNothing) {
    const std::string accept = kHandsets[1].accept;
    for (const char* target :
         {"/staple.asp?StapleId=abc", "/staple.asp?StapleId=-1", "/staple.asp?StapleId=999999",
          "/staple.asp?StapleId=99999999999", "/staple.asp", "/content.asp?StapleId=2&ContentId=x",
          "/content.asp?StapleId=2&ContentId=999", "/content.asp?StapleId=2&ContentId=-4",
          "/content.asp?StapleId=6&ContentId=1", "/content.asp?ContentId=1"}) {
        const auto r = Get(target, accept);
        ASSERT_TRUE(r) << target;
        EXPECT_EQ(r->status, 200) << target;
        platform::xml::Document page;
        EXPECT_TRUE(page.LoadXml(r->body)) << target << "\n" << r->body;
        EXPECT_NE(r->body.find("不存在"), std::string::npos) << target << "\n" << r->body;
    }
    // A hidden content and a hidden media item are refused like missing ones.
    Sql("UPDATE ZAVIO_CONTENT SET Hidden=1 WHERE SeqId=6");
    Sql("UPDATE ZAVIO_MATTER SET Hidden=1 WHERE Mark=4098");
    const auto hidden = Get("/content.asp?StapleId=6&ContentId=6", accept);
    ASSERT_TRUE(hidden);
    EXPECT_NE(hidden->body.find("不存在"), std::string::npos) << hidden->body;
    for (const char* target : {
             "/view.asp?Type=1&StapleId=6&ContentId=6&Matter=1001&Width=320&Height=240",  // hidden
                                                                                          // content
             "/view.asp?Type=1&StapleId=6&ContentId=7&Matter=1002&Width=200&Height=150",  // hidden
                                                                                          // item
             "/view.asp?Type=1&StapleId=6&ContentId=7&Matter=zz&Width=200&Height=150",
             "/view.asp?Type=1&StapleId=6&ContentId=7&Matter=FFFFFFFFF",
             "/view.asp?Type=1&StapleId=7&ContentId=8&Matter=1003&Width=7&Height=9",  // a size not
                                                                                      // offered
             "/view.asp?Type=3&StapleId=7&ContentId=8&Matter=1003",
             "/view.asp",
             "/download/7/8/image/20000101/240/320/1003/x.exe",
             "/download/7/8/image/20000101/240/320/1003",
             "/download/7/8/../../../data/zavio.db/1/1/1003/x.db",
             "/download/7/8/image/..%2F..%2F..%2Fdata/240/320/1003/zavio.db",
         }) {
        const auto r = Get(target, accept);
        ASSERT_TRUE(r) << target;
        EXPECT_EQ(r->status, 404) << target;
        EXPECT_EQ(r->body.find(platform::db::EngineName(engine_)), std::string::npos) << target;
    }
    // The same picture in an offered size and type is made once and served.
    const auto sized = Get("/download/7/8/image/20000101/128/160/1003/x.gif", accept);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->status, 200);
    EXPECT_EQ(sized->Header("Content-Type"), "image/gif");
}

ZV_ON_EACH_ENGINE(DemoBrowseTest);

}  // namespace
}  // namespace zv::server

// The site's front pages over the real server on loopback: each page for a WML handset, an XHTML
// Mobile Profile handset and a desktop browser, each answer well-formed in its markup; on both
// database engines.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

class FrontPagesTest : public testing::OnEachEngine<testing::LoopbackSiteTest> {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = tmp_ / "site";
        StartServer(init);
    }
};

struct Handset {
    std::string name;
    std::string accept;
    std::string content_type;
    std::string root;  // the root element of the page
};

TEST_P(FrontPagesTest, EachPageForEachKindOfHandset) {
    const std::vector<Handset> handsets = {
        {"WML", "text/vnd.wap.wml, image/vnd.wap.wbmp", "text/vnd.wap.wml", "wml"},
        {"XHTML MP", "application/vnd.wap.xhtml+xml, application/xhtml+xml, text/html, image/gif",
         "application/vnd.wap.xhtml+xml", "html"},
        {"desktop", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
         "application/xhtml+xml", "html"},
    };
    for (const char* target :
         {"/", "/index.asp?PageNo=-2", "/staple.asp?StapleId=1&PageNo=99999999999",
          "/content.asp?ContentId=1&PageId=abc"}) {
        for (const Handset& h : handsets) {
            const auto r = Get(target, h.accept);
            ASSERT_TRUE(r) << target << " " << h.name;
            EXPECT_EQ(r->status, 200) << target << " " << h.name;
            EXPECT_EQ(r->Header("Content-Type"), h.content_type + "; charset=utf-8")
                << target << " " << h.name;
            platform::xml::Document page;
            ASSERT_TRUE(page.LoadXml(r->body))
                << target << " " << h.name << ": " << page.ParseErrorReason() << "\n"
                << r->body;
            EXPECT_EQ(page.DocumentElement()->Name(), h.root) << target << " " << h.name;
            EXPECT_NE(r->body.find("我的WAP站"), std::string::npos)
                << target << " " << h.name << "\n"
                << r->body;
            EXPECT_EQ(r->body.find("$("), std::string::npos) << r->body;
        }
    }
    // Twelve requests, six of them for the home page.
    EXPECT_EQ(shared::ToLng(application_->Get(shared::GetAppCacheKey("Zavio.VisitCount"))), 6);
}

// Sub-sections with one order number and contents with equal hits: the same order on both
// engines, and over the list's pages every content exactly once.
TEST_P(FrontPagesTest, TiesOnOrderNumbersAndHitsKeepOneOrderOnEveryPage) {
    Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Follow,Title,Mark,StapleSort) VALUES (1,0,'主题','1',3)");
    for (const auto& [id, title] :
         std::vector<std::pair<int, std::string>>{{2, "甲栏"}, {3, "乙栏"}, {4, "丙栏"}}) {
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Follow,Title,Mark,Serial,ContentSort,ContentPage) "
            "VALUES (" +
            std::to_string(id) + ",1,'" + title + "','1_" + std::to_string(id) + "',1,2,2)");
    }
    for (int i = 1; i <= 7; ++i) {
        Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Examine,Intime,Hit,Mark) VALUES (2,'条目" +
            std::to_string(i) + "',1,1700000000," + (i == 3 ? "9" : "0") + ",'1_2')");
    }
    const std::string accept = "application/vnd.wap.xhtml+xml";
    const auto found = [](const std::string& body, const std::regex& what) {
        std::string out;
        for (auto it = std::sregex_iterator(body.begin(), body.end(), what);
             it != std::sregex_iterator(); ++it) {
            out += it->str() + " ";
        }
        return out;
    };
    const auto home = Get("/", accept);
    ASSERT_TRUE(home);
    EXPECT_EQ(found(home->body, std::regex("甲栏|乙栏|丙栏")), "甲栏 乙栏 丙栏 ") << home->body;
    std::string listed;
    for (int n = 1; n <= 4; ++n) {
        const auto page = Get("/staple.asp?StapleId=2&PageNo=" + std::to_string(n), accept);
        ASSERT_TRUE(page);
        listed += found(page->body, std::regex("条目[0-9]"));
    }
    EXPECT_EQ(listed, "条目3 条目7 条目6 条目5 条目4 条目2 条目1 ");
}

// The home page ends with one of the site's ads, drawn at random, linked through the click counter
// and counted as shown.
TEST_P(FrontPagesTest, TheHomePageShowsAnAd) {
    Sql("INSERT INTO ZAVIO_ADS (Category,Title,Content,Look,Hit,Intime,Outime) VALUES "
        "(0,'春季特惠','http://shop.example/?a=1&b=2',0,0,0,0)");
    const auto home = Get("/", "text/vnd.wap.wml");
    ASSERT_TRUE(home);
    platform::xml::Document page;
    ASSERT_TRUE(page.LoadXml(home->body)) << page.ParseErrorReason() << "\n" << home->body;
    const std::regex ad(
        R"(<a href="/ads\.asp\?id=1&amp;URL=http%3A%2F%2Fshop%2Eexample%2F%3Fa%3D1%26b%3D2&amp;)"
        R"(MEMID=\w+&amp;CoopId=0" title="确定">春季特惠</a>)");
    EXPECT_TRUE(std::regex_search(home->body, ad)) << home->body;
    EXPECT_EQ(Value("SELECT Look FROM ZAVIO_ADS"), "1");
}

ZV_ON_EACH_ENGINE(FrontPagesTest);

}  // namespace
}  // namespace zv::server

// The member pages over the real server on loopback, on SQLite and on PostgreSQL: members register,
// see their nick and counters, write to each other and log out and in again as a WML, an XHTML MP
// and a desktop handset; registrations at the same moment; the demo site crawled by a member.
#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <iomanip>
#include <latch>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "server_fixture.hpp"
#include "test_database.hpp"
#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using testing::ClientResponse;
using testing::HttpClient;

struct Handset {
    std::string name;
    std::string accept;
    bool cookies;      // keeps the MEMID cookie; without, the id travels in the addresses only
    std::string root;  // the root element of its pages
};

const std::vector<Handset> kHandsets = {
    {"WML", "text/vnd.wap.wml, image/vnd.wap.wbmp", false, "wml"},
    {"XHTML MP", "application/vnd.wap.xhtml+xml, application/xhtml+xml, text/html, image/gif",
     false, "html"},
    {"desktop", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", true, "html"},
};

std::string Unescape(const std::string& text) { return platform::Replace(text, "&amp;", "&"); }

std::string Encode(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// A handset on the site: it sends the memory id as it has learnt it, in the cookie or in the
// address, and learns the next one from the answer (the cookie, or the links and the redirection).
class Visitor {
public:
    Visitor(uint16_t port, Handset handset) : port_(port), handset_(std::move(handset)) {}

    ClientResponse Get(const std::string& target) { return Send("GET", target, {}, {}); }
    // A form post from a page of the site (its Origin), or from elsewhere.
    ClientResponse Post(const std::string& target, const std::string& body,
                        const std::string& origin = "http://127.0.0.1") {
        return Send("POST", target, body, origin);
    }
    const std::string& MemoryId() const noexcept { return memid_; }
    void SetMemoryId(std::string id) { memid_ = std::move(id); }
    const Handset& Phone() const noexcept { return handset_; }

private:
    ClientResponse Send(const std::string& method, std::string target, const std::string& body,
                        const std::string& origin) {
        std::string extra = "Accept: " + handset_.accept + "\r\n";
        if (handset_.cookies) {
            if (!memid_.empty()) extra += "Cookie: COOKIE=1; MEMID=" + memid_ + "\r\n";
        } else if (!memid_.empty() && target.find("MEMID=") == std::string::npos) {
            target += (target.find('?') == std::string::npos ? "?" : "&") + std::string("MEMID=") +
                      memid_;
        }
        if (!origin.empty()) extra += "Origin: " + origin + "\r\n";
        if (!body.empty()) extra += "Content-Type: application/x-www-form-urlencoded\r\n";
        HttpClient c(port_);
        EXPECT_TRUE(c.Connected());
        EXPECT_TRUE(c.Send(HttpClient::Request(method, target, extra, body)));
        std::optional<ClientResponse> r = c.Read();
        EXPECT_TRUE(r) << handset_.name << " " << method << " " << target;
        if (!r) return {};
        Learn(*r);
        return *r;
    }

    void Learn(const ClientResponse& r) {
        if (handset_.cookies) {
            for (const auto& [name, value] : r.headers) {
                if (!platform::IEquals(name, "Set-Cookie") || !value.starts_with("MEMID="))
                    continue;
                memid_ = Expired(value) ? std::string() : value.substr(6, value.find(';') - 6);
            }
            return;
        }
        static const std::regex kId("MEMID=([A-Z0-9]*)");
        std::smatch m;
        const std::string location = r.Header("Location");
        if (std::regex_search(location, m, kId) || std::regex_search(r.body, m, kId))
            memid_ = m[1].str();
    }

    static bool Expired(const std::string& cookie) {
        const std::size_t at = cookie.find("expires=");
        if (at == std::string::npos) return false;
        std::tm tm{};
        std::istringstream in(cookie.substr(at + 8));
        in >> std::get_time(&tm, "%a, %d-%b-%Y %H:%M:%S");
        return !in.fail() && ::timegm(&tm) <= std::time(nullptr);
    }

    uint16_t port_;
    Handset handset_;
    std::string memid_;
};

// The address a page's form posts to.
std::string FormAction(const std::string& body) {
    static const std::regex kAction(R"re((?:action|href)="([^"]*)" method="post")re");
    std::smatch m;
    return std::regex_search(body, m, kAction) ? Unescape(m[1].str()) : std::string();
}

bool Has(const ClientResponse& r, std::string_view text) {
    return r.body.find(text) != std::string::npos;
}

class MemberSiteTest : public testing::OnEachEngine<testing::LoopbackSiteTest> {
protected:
    void Start(bool demo) {
        InitOptions init;
        init.root = root_;
        init.admin_password = "admin-password";
        init.demo = demo;
        StartServer(init);
    }

    // The answer is a page of the handset's markup, well-formed, with no placeholder left (a WML
    // form's own variables, $(id1) and on, are the card's).
    static void ExpectPage(const ClientResponse& r, const Handset& h, const std::string& what) {
        ASSERT_EQ(r.status, 200) << h.name << " " << what << "\n" << r.body;
        platform::xml::Document page;
        ASSERT_TRUE(page.LoadXml(r.body))
            << h.name << " " << what << ": " << page.ParseErrorReason() << "\n"
            << r.body;
        EXPECT_EQ(page.DocumentElement()->Name(), h.root) << h.name << " " << what;
        EXPECT_FALSE(std::regex_search(r.body, std::regex(R"(\$\((?!id[0-9]+\)))")))
            << h.name << " " << what << "\n"
            << r.body;
    }

    // Registers through the form that register.asp shows; the answer of the post.
    ClientResponse Register(Visitor& v, const std::string& nick, const std::string& mobile,
                            const std::string& password) {
        const ClientResponse form = v.Get("/register.asp");
        ExpectPage(form, v.Phone(), "register form");
        const std::string action = FormAction(form.body);
        EXPECT_NE(action.find("register.asp"), std::string::npos) << form.body;
        ClientResponse done = v.Post(
            action, "Nick=" + Encode(nick) + "&Mobile=" + mobile + "&Passwd=" + Encode(password));
        ExpectPage(done, v.Phone(), "registered");
        return done;
    }

    std::string UserIdOf(const std::string& mobile) const {
        return Value("SELECT UserId FROM ZAVIO_USER WHERE Mobile='" + mobile + "'");
    }

    std::string root_ = tmp_ / "site";
};

TEST_P(MemberSiteTest, MembersRegisterWriteToEachOtherAndLogOutOnEveryHandset) {
    Start(false);
    int n = 0;
    for (const Handset& h : kHandsets) {
        SCOPED_TRACE(h.name);
        const std::string tag = std::to_string(++n);
        const std::string alice_mobile = "1390000000" + tag;
        const std::string bob_mobile = "1380000000" + tag;
        Visitor alice(server_->Port(), h);
        Visitor bob(server_->Port(), h);

        ExpectPage(alice.Get("/"), h, "home as a guest");
        const ClientResponse welcome =
            Register(alice, "爱丽丝" + tag, alice_mobile, "alice-secret");
        EXPECT_TRUE(Has(welcome, "注册成功，欢迎您，爱丽丝" + tag)) << welcome.body;
        EXPECT_EQ(alice.MemoryId().size(), 24u);

        // A nick holding a placeholder stays the text it is wherever it shows.
        const std::string bob_nick = "鲍勃$(MEMID)" + tag;
        EXPECT_TRUE(Has(Register(bob, bob_nick, bob_mobile, "bob-secret1"), "注册成功"));
        const std::string alice_id = UserIdOf(alice_mobile);
        const std::string bob_id = UserIdOf(bob_mobile);
        EXPECT_GT(std::stol(alice_id), runtime::kGuestUserId);
        EXPECT_NE(alice_id, bob_id);

        const ClientResponse own = alice.Get("/console.asp");
        ExpectPage(own, h, "console");
        for (const std::string& text :
             {"昵称：爱丽丝" + tag, std::string("级别：注册用户"), std::string("未读短信：0"),
              std::string("msgbox.asp"), std::string("logout.asp")}) {
            EXPECT_TRUE(Has(own, text)) << text << "\n" << own.body;
        }
        const ClientResponse home = alice.Get("/");
        ExpectPage(home, h, "home as a member");
        EXPECT_TRUE(Has(home, "console.asp") && Has(home, "logout.asp")) << home.body;
        EXPECT_FALSE(Has(home, "register.asp")) << home.body;

        // Alice writes to Bob through the form of the message page.
        const ClientResponse compose = alice.Get("/msgbox.asp?Handle=Send&UserId=" + bob_id);
        ExpectPage(compose, h, "message form");
        const ClientResponse sent =
            alice.Post(FormAction(compose.body), "Title=hello&Content=" + Encode("你好"));
        ExpectPage(sent, h, "message sent");
        EXPECT_TRUE(Has(sent, "短信发送成功")) << sent.body;

        // Bob, still logged in, sees the message counted on his own page and in his mailbox.
        const ClientResponse bobs = bob.Get("/console.asp");
        ExpectPage(bobs, h, "the receiver's console");
        EXPECT_TRUE(Has(bobs, "未读短信：1") && Has(bobs, "收到短信：1")) << bobs.body;
        // (WML writes a literal "$" doubled.)
        EXPECT_TRUE(
            Has(bobs, std::string(h.root == "wml" ? "鲍勃$$" : "鲍勃$") + "\u200B(MEMID)" + tag))
            << bobs.body;
        EXPECT_FALSE(Has(bobs, "鲍勃" + bob.MemoryId())) << bobs.body;
        const ClientResponse box = bob.Get("/msgbox.asp");
        ExpectPage(box, h, "the receiver's mailbox");
        EXPECT_TRUE(Has(box, "收件箱(1/1)")) << box.body;

        // Logging out ends the memory: its id finds a guest from then on.
        const std::string member_id = alice.MemoryId();
        const ClientResponse out = alice.Get("/logout.asp");
        ExpectPage(out, h, "logout");
        EXPECT_TRUE(Has(out, "您已经安全退出"));
        EXPECT_TRUE(alice.MemoryId().empty()) << alice.MemoryId();
        alice.SetMemoryId(member_id);
        EXPECT_TRUE(Has(alice.Get("/console.asp"), "只有注册用户才能使用会员中心"));

        // Logging in from the prompt of a closed page returns to that page, with a fresh id.
        const ClientResponse prompt = alice.Get("/msgbox.asp?Handle=View&Category=1");
        static const std::regex kLogin(R"re(href="([^"]*login\.asp[^"]*)")re");
        std::smatch link;
        ASSERT_TRUE(std::regex_search(prompt.body, link, kLogin)) << prompt.body;
        const ClientResponse login_form = alice.Get(Unescape(link[1].str()));
        ExpectPage(login_form, h, "login form");
        const ClientResponse in = alice.Post(FormAction(login_form.body),
                                             "Mobile=" + alice_mobile + "&Passwd=alice-secret");
        ASSERT_EQ(in.status, 302) << in.body;
        EXPECT_TRUE(
            in.Header("Location")
                .starts_with("/msgbox.asp?Handle=View&Category=1&MEMID=" + alice.MemoryId()))
            << in.Header("Location");
        const ClientResponse outbox = alice.Get(in.Header("Location"));
        ExpectPage(outbox, h, "back after the login");
        EXPECT_TRUE(Has(outbox, "[发件箱]") && Has(outbox, "1.hello")) << outbox.body;
    }
}

// Registrations at the same moment: each member gets his own UserId above the guest's, and of
// several asking for one mobile number exactly one has it.
TEST_P(MemberSiteTest, RegistrationsAtTheSameMomentNeverShareAnIdOrANumber) {
    Start(false);
    constexpr int kEach = 4;
    std::latch go(2 * kEach);
    std::vector<std::string> answers(2 * kEach);
    std::vector<std::thread> threads;
    threads.reserve(2 * kEach);
    for (int i = 0; i < 2 * kEach; ++i) {
        threads.emplace_back([&, i] {
            Visitor v(server_->Port(), kHandsets[1]);
            const bool same = i >= kEach;
            const std::string mobile = same ? "13700000000" : "1360000000" + std::to_string(i);
            go.arrive_and_wait();
            answers[i] =
                v.Post("/register.asp", "Nick=m" + std::to_string(i) + "&Mobile=" + mobile +
                                            "&Passwd=pass-" + std::to_string(i))
                    .body;
        });
    }
    for (auto& t : threads) t.join();
    int winners = 0;
    for (int i = 0; i < 2 * kEach; ++i) {
        const bool ok = answers[i].find("注册成功") != std::string::npos;
        if (i < kEach) {
            EXPECT_TRUE(ok) << answers[i];
        } else if (ok) {
            ++winners;
        } else {
            EXPECT_NE(answers[i].find("该手机号码已经注册过了"), std::string::npos) << answers[i];
        }
    }
    EXPECT_EQ(winners, 1);
    const std::string members = std::to_string(kEach + 1);
    EXPECT_EQ(Value("SELECT COUNT(DISTINCT UserId) FROM ZAVIO_USER WHERE UserId>" +
                    std::to_string(runtime::kGuestUserId)),
              members);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_USER WHERE UserId<>" +
                    std::to_string(runtime::kGuestUserId)),
              members);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_USER_LOGIN l WHERE EXISTS (SELECT 1 FROM "
                    "ZAVIO_USER u WHERE "
                    "u.UserId=l.UserId AND u.Mobile=l.Mobile)"),
              members);
}

// A logged-in member browses the demo site: every page and picture it links answers.
TEST_P(MemberSiteTest, AMemberCrawlsTheDemoSiteWithoutAMissingPage) {
    Start(true);
    for (const Handset& h : kHandsets) {
        SCOPED_TRACE(h.name);
        Visitor member(server_->Port(), h);
        const std::string mobile = "1350000000" + std::to_string(&h - kHandsets.data());
        Register(member, "会员" + mobile, mobile, "crawl-secret");
        ASSERT_FALSE(member.MemoryId().empty());
        // One bookmark, so that the bookmark list has a link to follow.
        ExpectPage(member.Get("/marker.asp?Handle=Add&URL=%2Fstaple.asp%3FStapleId%3D2"), h,
                   "bookmark");
        std::deque<std::string> queue = {"/", "/console.asp", "/marker.asp", "/msgbox.asp"};
        std::set<std::string> seen(queue.begin(), queue.end());
        static const std::regex kAddress(R"re((?:href|src)="([^"]*)")re");
        while (!queue.empty()) {
            const std::string target = queue.front();
            queue.pop_front();
            const ClientResponse r = member.Get(target);
            ASSERT_EQ(r.status, 200) << target << "\n" << r.body;
            const std::string path = target.substr(0, target.find('?'));
            if (path.starts_with("/images/") || path == "/view.asp" || path.starts_with("/view/") ||
                path.starts_with("/download/")) {
                EXPECT_FALSE(r.body.empty()) << target;
                continue;
            }
            ExpectPage(r, h, target);
            EXPECT_FALSE(Has(r, "只有注册用户")) << target << " did not know the member\n"
                                                 << r.body;
            for (auto it = std::sregex_iterator(r.body.begin(), r.body.end(), kAddress);
                 it != std::sregex_iterator(); ++it) {
                std::string address = Unescape((*it)[1].str());
                if (address.find("://") != std::string::npos) continue;
                if (!address.starts_with("/")) address.insert(0, "/");
                // The way out ends the visit; the hit beacon (log.asp) answers an image, not a
                // page.
                if (address.starts_with("/logout.asp") || address.starts_with("/log.asp")) continue;
                const std::string key =
                    std::regex_replace(address, std::regex("MEMID=[A-Z0-9]*"), "MEMID=");
                if (seen.insert(key).second) queue.push_back(address);
            }
            ASSERT_LT(seen.size(), 1500U) << "the crawl does not end";
        }
        EXPECT_GT(seen.size(), 50U);
    }
}

ZV_ON_EACH_ENGINE(MemberSiteTest);

}  // namespace
}  // namespace zv::server

// The console's pages through the page host: the login with its fresh memory id and throttle, the
// guard that every console page passes (each way of being refused), the permission set built from
// the administrator's and his group's power strings, and the pages behind the login.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../server/pages/console_guard.hpp"
#include "server_fixture.hpp"
#include "test_database.hpp"
#include "testing.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using zv::testing::RequestBuilder;

constexpr const char* kHost = "wap.example";
// Must name the same host as kHost, because the guard refuses posts whose origin is another site.
constexpr const char* kOrigin = "http://wap.example";
constexpr const char* kPassword = "secret pass";
// 2 + 17 + 47 = 66 characters. The second one is the status, and key k stands k places before the
// last character, so the 47 ones at the end grant keys 0 to 46.
const std::string kSuperPower = "11" + std::string(17, '0') + std::string(47, '1');

// The decoded text serves comparisons with literals; raw keeps the headers and the bytes as they
// were sent.
struct Answer {
    int status = 0;
    std::string body;  // decoded from GB2312
    platform::HttpResponse raw;
    std::string Header(std::string_view name) const { return raw.Header(name); }
    // The memory id that the answer's cookie gives, "" when it sets none.
    std::string Memid() const {
        const std::string cookie = raw.Header("Set-Cookie");
        if (cookie.rfind("MEMID=", 0) != 0) return {};
        return cookie.substr(6, cookie.find(';') - 6);
    }
};

struct Send {
    std::string method;
    std::string target;
    std::string body;
    std::string memid;   // sent as the cookie
    std::string origin;  // sent with a POST when not empty
    std::string remote = "127.0.0.1";
};

Send GetOf(std::string target, std::string memid = {}) {
    return Send{"GET", std::move(target), {}, std::move(memid), {}};
}
// By default a post comes from the site itself and so passes the origin check. An empty origin
// leaves the header out, and another host makes the post cross-site.
Send PostOf(std::string target, std::string body, std::string memid = {},
            std::string origin = kOrigin) {
    return Send{"POST", std::move(target), std::move(body), std::move(memid), std::move(origin)};
}

// On the site's own SQLite file and on the PostgreSQL server of the test run.
class ConsolePagesTest : public testing::OnEachEngine<testing::SiteTest> {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        init.admin_password = kPassword;
        dispatcher_ = MakeDispatcher(init);
    }

    // Hands the request straight to the dispatcher, without a socket. Nothing is remembered
    // between calls: a test that wants to stay logged in must pass the memory id every time.
    Answer Run(const Send& s) const {
        RequestBuilder b(s.target);
        b.Method(s.method).Header("Host", kHost).Remote(s.remote);
        if (!s.memid.empty()) b.Header("Cookie", "MEMID=" + s.memid);
        if (s.method == "POST") {
            if (!s.origin.empty()) b.Header("Origin", s.origin);
            b.Body(s.body);
        }
        Reply reply = dispatcher_->Handle(b.Build());
        Answer a;
        a.status = reply.response.status;
        a.body = platform::FromCodePage(reply.response.body, 936);
        // Moved only after the status and the body have been read, since a moved-from response no
        // longer has dependable content.
        a.raw = std::move(reply.response);
        return a;
    }
    Answer Get(const std::string& target, const std::string& memid = {}) const {
        return Run(GetOf(target, memid));
    }
    Answer Login(const std::string& name, const std::string& password,
                 const std::string& remote = "127.0.0.1", const std::string& memid = {}) const {
        // Both values are URL-encoded because the password contains a blank and would not be valid
        // in a form body as it stands.
        Send s = PostOf(
            "/admin_login.asp",
            "Name=" + platform::UrlEncode(name) + "&Password=" + platform::UrlEncode(password),
            memid);
        s.remote = remote;
        return Run(s);
    }
    // Logs the first administrator in and gives the memory id of his login.
    std::string LogIn() const {
        // Uses EXPECT because a method that returns a value cannot use ASSERT. After a failed
        // login the returned id may be empty, and the caller's requests then go out without a
        // cookie.
        const Answer a = Login("admin", kPassword);
        EXPECT_EQ(a.status, 302) << a.body;
        EXPECT_EQ(a.Header("Location"), "/admin.asp");
        return a.Memid();
    }

    static bool Shows(const Answer& a, std::string_view text) {
        return a.body.find(text) != std::string::npos;
    }
    static void ExpectSentToLogin(const Answer& a) {
        EXPECT_EQ(a.status, 302) << a.body;
        EXPECT_EQ(a.Header("Location"), "/admin_login.asp");
    }

    // Built from tmp_, which belongs to a base class and is therefore constructed before this
    // member.
    std::string root_ = tmp_ / "site";
    std::shared_ptr<Dispatcher> dispatcher_;
};

TEST_P(ConsolePagesTest, LoginPageIsAPlainGb2312Form) {
    const Answer page = Get("/admin_login.asp");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body.rfind("<html>\r\n<head>\r\n", 0), 0u) << page.body;  // no DOCTYPE
    for (const char* part :
         {"charset=gb2312", R"(<link rel="stylesheet" href="images/qd.css" />)",
          R"(<script language="javascript" src="jsnx/jsnx.js"></script>)",
          R"(<form id="frmMain" action="admin_login.asp" method="post">)", "name=\"Name\"",
          R"(type="password" name="Password")", "type=\"submit\"", "管理员登录"}) {
        EXPECT_TRUE(Shows(page, part)) << part;
    }
    // The Chinese text travels as GB2312 bytes.
    EXPECT_NE(page.raw.body.find(platform::ToCodePage("管理员登录", 936)), std::string::npos);
    // The message call belongs to a failed attempt; merely opening the form must not show one.
    EXPECT_FALSE(Shows(page, "MsgBox.show"));
}

TEST_P(ConsolePagesTest, LoginGivesAFreshMemoryIdAndRecordsTheLogin) {
    // The visitor already has a memory; the login must not go on under its id.
    const std::string before = Get("/admin_login.asp").Memid();
    ASSERT_EQ(before.size(), 24u);
    Get("/index.asp", before);

    // The blanks around the name are deliberate: the login has to ignore them and still find
    // "admin".
    const Answer a = Login("  admin ", kPassword, "127.0.0.1", before);
    ASSERT_EQ(a.status, 302) << a.body;
    EXPECT_EQ(a.Header("Location"), "/admin.asp");
    const std::string after = a.Memid();
    ASSERT_EQ(after.size(), 24u);
    EXPECT_NE(after, before);
    EXPECT_NE(a.Header("Set-Cookie").find("HttpOnly"), std::string::npos);
    EXPECT_NE(a.Header("Set-Cookie").find("SameSite=Lax"), std::string::npos);
    // The old memory must be gone from the disk, not just unused, so that nothing can be continued
    // under the id known before the login.
    EXPECT_FALSE(platform::fs::Exists(root_ + "/memory/" + before + ".mem"));
    EXPECT_EQ(Value("SELECT LoginCount FROM ZAVIO_ADMIN WHERE Name='admin'"), "1");
    // The guard ties a login to this column: a later test raises it by one and the login stops
    // being accepted.
    EXPECT_NE(Value("SELECT Outime FROM ZAVIO_ADMIN WHERE Name='admin'"), "0");

    EXPECT_EQ(Get("/admin.asp", after).status, 200);
    ExpectSentToLogin(Get("/admin.asp", before));
}

// Each case logs in, may then change the administrator's row, and sends one request. A refused GET
// is redirected to the login page, while a refused POST gets 403.
TEST_P(ConsolePagesTest, GuardRefusesEveryRequestWithoutAValidLogin) {
    struct Case {
        const char* what;
        const char* sql;  // run after the login; "" for none
        Send send;        // memid "*" is replaced by the login's id
        int status;
    };
    // The case that deletes the row has to stay last, because every round begins with a login that
    // needs it.
    const Case cases[] = {
        {"no login", "", GetOf("/admin.asp"), 302},
        {"no login, a frame", "", GetOf("/admin.asp?Handle=Head"), 302},
        {"no login, a post", "", PostOf("/admin_staple.asp?Handle=Remove", "SeqId=1"), 403},
        {"the id in the query, not the cookie", "", GetOf("/admin.asp?MEMID=*"), 302},
        {"wrong digest", "UPDATE ZAVIO_ADMIN SET Passwd='0123456789abcdef0123456789abcdef'",
         GetOf("/admin.asp", "*"), 302},
        {"a later login elsewhere", "UPDATE ZAVIO_ADMIN SET Outime=Outime+1",
         GetOf("/admin.asp", "*"), 302},
        {"disabled", "UPDATE ZAVIO_ADMIN SET Forbid=1", GetOf("/admin.asp", "*"), 302},
        {"disabled, a post", "UPDATE ZAVIO_ADMIN SET Forbid=1",
         PostOf("/admin_staple.asp?Handle=Remove", "SeqId=1", "*"), 403},
        {"cross-site post", "",
         PostOf("/admin_staple.asp?Handle=Foo", "", "*", "http://evil.example"), 403},
        {"post without Origin or Referer", "", PostOf("/admin_staple.asp?Handle=Foo", "", "*", ""),
         403},
        {"row removed", "DELETE FROM ZAVIO_ADMIN", GetOf("/admin_user.asp", "*"), 302},
    };
    // Kept before the loop because one case overwrites it. Each round writes it back and clears
    // Forbid, so that the login at the start of the round succeeds.
    const std::string digest = Value("SELECT Passwd FROM ZAVIO_ADMIN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sql("UPDATE ZAVIO_ADMIN SET Passwd='" + digest + "',Forbid=0");
        // Runs for the "no login" cases too; they simply send no id, which shows that a login
        // existing on the site does not help a request that fails to present it.
        const std::string memid = LogIn();
        // Runs after the login, so the memory itself is still good. The refusal can come only if
        // the guard reads the row again on each request.
        if (*c.sql) Sql(c.sql);
        // The table is const, and the real id is known only now, so the placeholder is filled in
        // on a copy.
        Send send = c.send;
        if (send.memid == "*") send.memid = memid;
        // The id is a real one here, yet it must not count when it arrives in the address instead
        // of the cookie.
        if (send.target.find("MEMID=*") != std::string::npos)
            send.target.replace(send.target.find('*'), 1, memid);
        const Answer a = Run(send);
        EXPECT_EQ(a.status, c.status) << a.body;
        if (c.status == 302) {
            EXPECT_EQ(a.Header("Location"), "/admin_login.asp");
        }
        EXPECT_FALSE(Shows(a, "未知操作"));
    }
}

TEST_P(ConsolePagesTest, PagesBehindTheLogin) {
    const std::string memid = LogIn();
    for (const char* page : {"admin_matter.asp"}) {
        const Answer a = Get(std::string("/") + page, memid);
        EXPECT_EQ(a.status, 200) << page;
        EXPECT_TRUE(Shows(a, "此页面尚未开放")) << page << "\n" << a.body;
        // The same page is asked for without an id, so each page proves that it stands behind the
        // guard and not just that it can be shown.
        ExpectSentToLogin(Get(std::string("/") + page));
    }
    const Answer templet = Get("/admin_templet.asp", memid);
    EXPECT_EQ(templet.status, 200);
    EXPECT_TRUE(Shows(templet, " - 模版管理</title>")) << templet.body;
    ExpectSentToLogin(Get("/admin_templet.asp"));
    const Answer staple = Get("/admin_staple.asp", memid);
    EXPECT_EQ(staple.status, 200);
    EXPECT_TRUE(Shows(staple, "<div id=\"tree_item_0\"")) << staple.body;
    ExpectSentToLogin(Get("/admin_staple.asp"));
    for (const char* page :
         {"admin_user.asp", "admin_trade.asp", "admin_ua.asp", "admin_coop.asp", "admin_ads.asp"}) {
        const Answer a = Get(std::string("/") + page, memid);
        EXPECT_EQ(a.status, 200) << page;
        // These pages share an empty list cell, which is enough to tell that the console page
        // itself was delivered and not a message.
        EXPECT_TRUE(Shows(a, "<td colspan=\"2\" id=\"_list_\"></td>")) << page << "\n" << a.body;
        ExpectSentToLogin(Get(std::string("/") + page));
    }
    // The login and the default origin take this post through the guard, so the answer to the
    // unknown Handle is the page's own: status 200 and a bare line of text instead of a 403.
    const Answer post = Run(PostOf("/admin_user.asp?Handle=Foo", "", memid));
    EXPECT_EQ(post.status, 200);
    EXPECT_EQ(post.body, "未知请求\r\n");

    const Answer head = Get("/admin.asp?Handle=Head", memid);
    EXPECT_TRUE(Shows(head, "Zavio v1.3 - admin，您好！欢迎登录后台管理")) << head.body;
}

TEST_P(ConsolePagesTest, LogoutEndsTheLogin) {
    const std::string memid = LogIn();
    const Answer out = Get("/admin_logout.asp", memid);
    ExpectSentToLogin(out);
    // The id that was valid a moment ago is sent again. Clearing the browser's cookie would not be
    // enough; the login has to end on the server.
    ExpectSentToLogin(Get("/admin.asp", memid));
}

// The attempts come from different addresses and use different names, so neither adds to the
// other's count of failures.
TEST_P(ConsolePagesTest, RefusalNeverTellsWhetherTheNameExists) {
    const Answer wrong = Login("admin", "wrong", "10.0.0.1");
    const Answer unknown = Login("nobody", "wrong", "10.0.0.2");
    EXPECT_EQ(wrong.status, 200);
    EXPECT_TRUE(Shows(wrong, "MsgBox.show(MSG_WARNING, \"帐号或密码错误\");")) << wrong.body;
    // The same page, but for the name typed back into its box.
    EXPECT_EQ(platform::Replace(wrong.body, "value=\"admin\"", "value=\"x\""),
              platform::Replace(unknown.body, "value=\"nobody\"", "value=\"x\""));
    EXPECT_EQ(Value("SELECT LoginCount FROM ZAVIO_ADMIN"), "0");
}

TEST_P(ConsolePagesTest, FailedLoginsAreThrottledPerNameAndPerAddress) {
    // Five failures for one name, from five addresses: the name is closed, even to its password.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(
            Shows(Login("admin", "wrong", "10.1.0." + std::to_string(i)), "帐号或密码错误"));
    }
    // A fresh address and the right password: the name's own count is the only thing left that can
    // refuse this.
    const Answer closed = Login("admin", kPassword, "10.1.0.9");
    EXPECT_EQ(closed.status, 200);
    EXPECT_TRUE(Shows(closed, "登录失败次数过多")) << closed.body;

    // Five failures from one address over five names: that address is closed for every name.
    Sql("INSERT INTO ZAVIO_ADMIN (Name,Passwd,GroupId) VALUES ('other','" +
        Value("SELECT Passwd FROM ZAVIO_ADMIN WHERE Name='admin'") + "',1)");
    // guess0 to guess4 fail once each, so no name reaches five but the address does. The account
    // "other" was given a copy of admin's digest, which is why kPassword is right for it.
    for (int i = 0; i < 5; ++i) Login("guess" + std::to_string(i), "wrong", "10.2.0.1");
    EXPECT_TRUE(Shows(Login("other", kPassword, "10.2.0.1"), "登录失败次数过多"));
    // The same name and password work from the next address, so the refusal before it was due to
    // the address and did not close the name.
    EXPECT_EQ(Login("other", kPassword, "10.2.0.2").status, 302);
}

TEST_P(ConsolePagesTest, LoginOfADisabledAdministratorIsRefused) {
    Sql("UPDATE ZAVIO_ADMIN SET Forbid=1");
    // The password is right, so Forbid alone causes the refusal. The answer is the form with a
    // message, and the login is not counted.
    const Answer a = Login("admin", kPassword);
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(Shows(a, "该帐号已被禁用"));
    EXPECT_EQ(Value("SELECT LoginCount FROM ZAVIO_ADMIN"), "0");
}

ZV_ON_EACH_ENGINE(ConsolePagesTest);

// Needs neither site nor database, so it is a plain TEST and runs once. Each case combines two
// strings and then compares every key, so a flag read one place off fails as well.
TEST(CombinePower, StatusIsTheLargerAndFlagsAreGrantedByEitherString) {
    struct Case {
        const char* what;
        std::string own;
        std::string group;
        int16_t status;
        std::vector<std::string> granted;  // every other key refused
    };
    // An ordinary string of 66 characters with no flag set: the second character, the status, is
    // 0.
    const std::string zeros = "10" + std::string(64, '0');
    std::string config_web = zeros;
    config_web.back() = '1';  // key 0
    std::string view_user = zeros;
    // The index is 66 - 15 - 1 = 50 counted from zero, which is position 51 counted from one. By
    // the same rule key 0 is at index 65, the last character.
    view_user[66 - 15 - 1] = '1';  // key 15 at position 51
    std::vector<std::string> all;
    // The names are taken from the class, so the expectation for a super administrator follows its
    // number of keys.
    for (std::size_t i = 0; i < admin::IPower::kKeyCount; ++i)
        all.emplace_back(admin::IPower::KeyName(i));
    // In the case of the super group all flags are 0 and yet every key is granted: status 1
    // overrides the flags. An empty string counts as status 0 with no flags, so the other string
    // decides alone.
    const Case cases[] = {
        {"no strings", "", "", 0, {}},
        {"the group alone", "", config_web, 0, {"ConfigWeb"}},
        {"both grant", config_web, view_user, 0, {"ConfigWeb", "ViewUser"}},
        {"a super group", "", "11" + std::string(64, '0'), 1, all},
        {"a super row in an ordinary group", kSuperPower, view_user, 1, all},
        {"the first administrator", kSuperPower, kSuperPower, 1, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto power = pages::CombinePower(c.own, c.group);
        EXPECT_EQ(power->Status(), c.status);
        for (std::size_t i = 0; i < admin::IPower::kKeyCount; ++i) {
            const std::string key(admin::IPower::KeyName(i));
            // Keys outside the granted list are expected to be 0, so a power given by mistake
            // fails just as a missing one does.
            const bool want = std::find(c.granted.begin(), c.granted.end(), key) != c.granted.end();
            EXPECT_EQ(shared::ToLng(power->Item(key)), want ? 1 : 0) << key;
        }
    }
}

}  // namespace
}  // namespace zv::server

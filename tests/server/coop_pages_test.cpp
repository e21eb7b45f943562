// The partners' pages under coop/ through the page host, on both engines: registration with its
// refusals and its stored password, the login with its refusals and throttle, the partner's own
// pages reached only through a verified login, the sections open to partners, and a partner's
// elements on the front pages, hostile ones defused, in every markup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server_fixture.hpp"
#include "test_database.hpp"
#include "testing.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using zv::testing::RequestBuilder;

// Run sends this as the Host header of each request. kOrigin must stay the scheme plus this same
// host, because a POST whose Origin names another site is answered with 403.
constexpr const char* kHost = "wap.example";
constexpr const char* kOrigin = "http://wap.example";
// The spaces are sent as %20 by Fields. The registration test also searches the stored hash and
// the memory files for this exact text, so it has to be distinctive enough not to turn up there by
// chance.
constexpr const char* kSecret = "partner pass 1";

struct Answer {
    int status = 0;
    std::string body;  // decoded from GB2312 unless the answer is UTF-8
    platform::HttpResponse raw;
    std::string Header(std::string_view name) const { return raw.Header(name); }
    // Gives the visitor memory id out of Set-Cookie, or an empty string when the header does not
    // begin with MEMID=. For "MEMID=ABC; Path=/" the semicolon is at 9, so 9 - 6 = 3 characters
    // are taken from position 6. With no semicolon the count is still huge and substr takes the
    // rest.
    std::string Memid() const {
        const std::string cookie = raw.Header("Set-Cookie");
        if (cookie.rfind("MEMID=", 0) != 0) return {};
        return cookie.substr(6, cookie.find(';') - 6);
    }
    bool Shows(std::string_view text) const { return body.find(text) != std::string::npos; }
};

// The defaults describe a plain GET from loopback by a visitor without a cookie, and a POST that
// passes the same-site check. A test sets just the fields in which its request differs.
struct Send {
    std::string method = "GET";
    std::string target;
    std::string body;              // url-encoded, in GB2312 as the pages' forms post it
    std::string memid;             // sent as the cookie
    std::string origin = kOrigin;  // sent with a POST when not empty
    std::string remote = "127.0.0.1";
    std::string accept;
};

// A form's fields url-encoded in GB2312.
std::string Fields(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += "&";
        out += name + "=";
        // The byte must be unsigned: a GB2312 byte above 0x7F would be negative as a plain char,
        // and c >> 4 would then index before kHex. For example 中 is the bytes D6 D0 and goes out
        // as %D6%D0.
        for (unsigned char c : platform::ToCodePage(value, 936)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // Bytes outside this short list are escaped, even ones that could go as they are, such
            // as '-' which becomes %2D. Names are added unescaped above, so they must be plain
            // ASCII without & or =.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    }
    return out;
}

// Runs every test of the suite once for each database engine. The tests talk to the site through
// Run and look behind it through Sql, Value and MemoryFiles, which read the same database and site
// folder.
class CoopPagesTest : public testing::SiteTest,
                      public ::testing::WithParamInterface<platform::db::Engine> {
protected:
    // On PostgreSQL the schema and the first administrator have to be in place before the
    // dispatcher is made, so that branch comes first. On SQLite only the options are filled in and
    // MakeDispatcher does the rest.
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        init.admin_password = "admin pass";
        if (GetParam() == platform::db::Engine::kPostgresql) {
            pg_ = std::make_unique<zv::testing::TestDatabase>(platform::db::Engine::kPostgresql);
            // GTEST_SKIP returns from SetUp here and the test body is not run, so dispatcher_ may
            // stay null.
            if (!pg_->SkipReason().empty()) GTEST_SKIP() << pg_->SkipReason();
            runtime::FirstAdmin admin;
            // The MD5 is taken of the same text as init.admin_password, so the administrator has
            // one password on both engines. Change the two together.
            admin.passwd = shared::GetMD5(platform::Variant("admin pass"));
            runtime::CreateDatabase(
                pg_->ConnectionString(),
                runtime::LoadSchema(zv::testing::SourceDir() + "/site/config/schema.txt"), admin);
            // Database() hands this string to Sql and Value whenever pg_ is set.
            connection_ = pg_->ConnectionString();
        }
        dispatcher_ = MakeDispatcher(init);
    }

    // Turns a Send into a request, gives it straight to the dispatcher with no socket between, and
    // decodes the reply. The remote address is therefore whatever the test claims, which the
    // throttle test depends on.
    Answer Run(const Send& s) const {
        RequestBuilder b(s.target);
        b.Method(s.method).Header("Host", kHost).Remote(s.remote);
        if (!s.memid.empty()) b.Header("Cookie", "MEMID=" + s.memid);
        if (!s.accept.empty()) b.Header("Accept", s.accept);
        // Origin and body go out with a POST only; a body set on a GET is silently dropped. An
        // empty origin leaves the header out altogether instead of sending it blank.
        if (s.method == "POST") {
            if (!s.origin.empty()) b.Header("Origin", s.origin);
            b.Body(s.body);
        }
        Reply reply = dispatcher_->Handle(b.Build());
        Answer a;
        a.status = reply.response.status;
        const bool utf8 = reply.response.Header("Content-Type").find("utf-8") != std::string::npos;
        // Pages in GB2312 are converted to UTF-8 so that they can be compared with the literals in
        // this source. An answer already in UTF-8 would be garbled by the conversion, so it is
        // taken as it is.
        a.body = utf8 ? reply.response.body : platform::FromCodePage(reply.response.body, 936);
        // The move comes last because the status, the content type and the body are read from
        // reply.response above. The raw copy keeps the body's bytes as sent.
        a.raw = std::move(reply.response);
        return a;
    }
    Answer Get(const std::string& target, const std::string& memid = {}) const {
        Send s;
        s.target = target;
        s.memid = memid;
        return Run(s);
    }
    Answer Post(const std::string& target, const std::string& body,
                const std::string& memid = {}) const {
        Send s;
        s.method = "POST";
        s.target = target;
        s.body = body;
        s.memid = memid;
        return Run(s);
    }
    // Sends the password as both Password and Again, so the repeat check passes. The fixed e-mail,
    // phone and query values are compared with the stored row in the registration test.
    Answer Register(const std::string& name, const std::string& password = kSecret,
                    const std::string& domain = "partner.example") const {
        return Post("/coop/index.asp?Action=register", Fields({{"Name", name},
                                                               {"Password", password},
                                                               {"Again", password},
                                                               {"Domain", domain},
                                                               {"Email", "info@partner.example"},
                                                               {"Phone", "010-1234"},
                                                               {"Query", "sid"}}));
    }
    // The remote address can be chosen so that a test can spread failures over several addresses
    // or gather them on one.
    Answer Login(const std::string& name, const std::string& password,
                 const std::string& remote = "127.0.0.1") const {
        Send s;
        s.method = "POST";
        s.target = "/coop/index.asp?Action=login";
        s.body = Fields({{"Name", name}, {"Password", password}});
        s.remote = remote;
        return Run(s);
    }
    // Registers the partner and gives the memory id of his login.
    std::string Registered(const std::string& name) const {
        const Answer a = Register(name);
        // These checks do not stop the test: after a failed registration an empty memory id may be
        // returned, and the caller then goes on as a visitor who is not logged in.
        EXPECT_EQ(a.status, 302) << a.body;
        EXPECT_EQ(a.Header("Location"), "/coop/index.asp");
        return a.Memid();
    }

    std::string Database() const {
        return pg_ ? connection_ : "sqlite:" + root_ + "/data/zavio.db";
    }
    // Changes the database over a connection of its own, past the checks of the pages. Tests use
    // it for rows the pages would not make, or to remove one behind a login.
    void Sql(const std::string& sql) const {
        platform::db::Connection c;
        c.Open(Database());
        c.Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
    }
    // Gives the first column of the first row as text. A query without rows gives an empty string,
    // not an error, so a caller who needs the row has to check for that.
    std::string Value(const std::string& sql) const {
        platform::db::Connection c;
        c.Open(Database());
        auto rs = c.Execute(sql);
        return rs->Eof() ? std::string() : shared::ToStr(rs->Field(0));
    }
    std::string MemoryFiles() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(root_ + "/memory")) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // The newline between files keeps a searched text from matching across the end of one
            // memory and the start of the next.
            all += text.str() + "\n";
        }
        return all;
    }

    // The initializer uses tmp_ of the base class, which is constructed before this member.
    std::string root_ = tmp_ / "site";
    // Null on SQLite, and Database() chooses the engine's connection by that. Members are
    // destroyed in reverse order, so the dispatcher declared below lets go of the site before this
    // database object goes.
    std::unique_ptr<zv::testing::TestDatabase> pg_;
    std::shared_ptr<Dispatcher> dispatcher_;
};

TEST_P(CoopPagesTest, RegistrationMakesThePartnerWithASlowSaltedHashAndLogsHimIn) {
    const Answer form = Get("/coop/");
    EXPECT_EQ(form.status, 200);
    EXPECT_TRUE(form.Shows(
        "<form id=\"frmLogin\" action=\"/coop/index.asp?Action=login\" method=\"post\">"))
        << form.body;
    EXPECT_TRUE(form.Shows("href=\"/images/qd.css\""));
    EXPECT_TRUE(Get("/coop/index.asp?Action=register").Shows("name=\"Again\""));

    const std::string memid = Registered("shop_1");
    // An assertion that stops the test, because the page fetched at the end needs a real memory
    // id.
    ASSERT_EQ(memid.size(), 24u);
    const std::string id = Value("SELECT CoopId FROM ZAVIO_COOP WHERE UserId='shop_1'");
    ASSERT_FALSE(id.empty());
    // Joining the columns with | compares them all in one query. The expected "sid||0" shows that
    // Staple is empty and IsBBS is 0 for a new partner.
    EXPECT_EQ(Value("SELECT Domain || '|' || Email || '|' || Phone || '|' || Query || '|' || "
                    "Staple || '|' || IsBBS "
                    "FROM ZAVIO_COOP WHERE CoopId=" +
                    id),
              "partner.example|info@partner.example|010-1234|sid||0");
    EXPECT_NE(Value("SELECT Intime FROM ZAVIO_COOP WHERE CoopId=" + id), "0");
    const std::string stored = Value("SELECT Passwd FROM ZAVIO_COOP_LOGIN WHERE CoopId=" + id);
    // rfind with position 0 matches only at the start, so this is a prefix test: the stored value
    // must name argon2id as its method.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_EQ(stored.find(kSecret), std::string::npos);
    // A second partner with the same password gets another salt.
    Registered("shop_2");
    EXPECT_NE(
        Value("SELECT L.Passwd FROM ZAVIO_COOP_LOGIN L, ZAVIO_COOP C WHERE C.CoopId=L.CoopId AND "
              "C.UserId='shop_2'"),
        stored);
    // Neither the password nor its hash is in any visitor memory.
    const std::string memories = MemoryFiles();
    // By now two partners have registered and been logged in, so the memories searched include
    // those of real logins.
    EXPECT_EQ(memories.find(kSecret), std::string::npos);
    EXPECT_EQ(memories.find("argon2"), std::string::npos);

    const Answer page = Get("/coop/", memid);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.Shows("jsnx.CoopId = " + id + ";")) << page.body;
    EXPECT_TRUE(page.Shows("内容合作系统</title>"));
}

TEST_P(CoopPagesTest, RegistrationRefusesWhatItCannotKeep) {
    Registered("taken");
    struct Case {
        std::string what;
        std::string name;
        std::string password;
        std::string again;
        std::string domain;
        std::string email;
        std::string query;
        std::string refusal;
    };
    // Each case is meant to break one rule and satisfy those checked before it. The lengths sit
    // just outside the limits: 2 and 33 characters against 3 to 32, and 5 against at least 6.
    // "shop99" has 6 characters, so it passes the length rule and is refused for equalling the
    // name. The refusal need be only a part of the message.
    const Case cases[] = {
        {"no name", "", kSecret, kSecret, "a.example", "a@b.c", "", "请输入用户名"},
        {"a short name", "ab", kSecret, kSecret, "a.example", "a@b.c", "", "用户名只能由3到32个"},
        {"a long name", std::string(33, 'n'), kSecret, kSecret, "a.example", "a@b.c", "",
         "用户名只能由3到32个"},
        {"a name with a quote", "o'k_shop", kSecret, kSecret, "a.example", "a@b.c", "",
         "用户名只能由3到32个"},
        {"a Chinese name", "合作方", kSecret, kSecret, "a.example", "a@b.c", "",
         "用户名只能由3到32个"},
        {"a short password", "shop", "12345", "12345", "a.example", "a@b.c", "",
         "密码至少需要6个字符"},
        {"the name as password", "shop99", "shop99", "shop99", "a.example", "a@b.c", "",
         "密码不能与用户名相同"},
        {"passwords that differ", "shop", kSecret, "other one", "a.example", "a@b.c", "",
         "两次输入的密码不一致"},
        {"no domain", "shop", kSecret, kSecret, "", "a@b.c", "", "合作域名必须输入"},
        {"an address as domain", "shop", kSecret, kSecret, "http://a.example/", "a@b.c", "",
         "合作域名的格式不正确"},
        {"no e-mail", "shop", kSecret, kSecret, "a.example", "", "", "请输入电子邮件"},
        {"a bad e-mail", "shop", kSecret, kSecret, "a.example", "a b@c", "",
         "电子邮件的格式不正确"},
        {"a bad parameter name", "shop", kSecret, kSecret, "a.example", "a@b.c", "a&b",
         "附加参数只能由"},
        {"a name taken", "taken", kSecret, kSecret, "a.example", "a@b.c", "",
         "该用户名已经有人使用了"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = Post("/coop/index.asp?Action=register", Fields({{"Name", c.name},
                                                                         {"Password", c.password},
                                                                         {"Again", c.again},
                                                                         {"Domain", c.domain},
                                                                         {"Email", c.email},
                                                                         {"Query", c.query}}));
        // A refusal is the form again with status 200, while a successful registration redirects
        // with 302.
        EXPECT_EQ(a.status, 200);
        EXPECT_TRUE(a.Shows(c.refusal)) << a.body;
        // Nobody is logged in by it.
        if (!a.Memid().empty()) {
            // A refused visitor may still be given a memory id, so the test follows it and expects
            // the login form rather than the partner's page.
            EXPECT_TRUE(Get("/coop/", a.Memid()).Shows("id=\"frmLogin\""));
        }
    }
    // Only "taken" may exist in both tables. Checking the second count as well shows that no
    // refused registration left a login row behind.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_COOP"), "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_COOP_LOGIN"), "1");
    // The one-letter name forces a refusal, which makes the page show the typed domain again. The
    // leading quote would end the value attribute and let the script tag start if it were not
    // escaped.
    const Answer typed_back =
        Post("/coop/index.asp?Action=register",
             Fields({{"Name", "x"}, {"Domain", "\"><script>alert(1)</script>"}}));
    EXPECT_FALSE(typed_back.Shows("<script>")) << typed_back.body;
    EXPECT_TRUE(typed_back.Shows("value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""));
}

TEST_P(CoopPagesTest, TheLoginAndItsRefusals) {
    Registered("shop");
    struct Case {
        std::string what;
        Send send;
        int status;
        std::string shows;
    };
    // Returns the request unsent, so that the cases below can change its origin first.
    const auto login = [](const std::string& name, const std::string& password) {
        Send s;
        s.method = "POST";
        s.target = "/coop/index.asp?Action=login";
        s.body = Fields({{"Name", name}, {"Password", password}});
        return s;
    };
    // The name and password are right in this request and the next, so the 403 can come only from
    // the origin.
    Send cross_site = login("shop", kSecret);
    cross_site.origin = "http://evil.example";
    Send no_origin = login("shop", kSecret);
    no_origin.origin = "";
    const Case cases[] = {
        {"nothing typed", login("", ""), 200, "请输入用户名和密码"},
        {"no password", login("shop", ""), 200, "请输入用户名和密码"},
        {"a wrong password", login("shop", "wrong pass"), 200, "用户名或密码错误"},
        {"a name nobody has", login("nobody", kSecret), 200, "用户名或密码错误"},
        {"the name in other letter case", login("SHOP", kSecret), 200, "用户名或密码错误"},
        {"a post from another site", cross_site, 403, "拒绝来自其他站点的提交"},
        {"a post that names no site", no_origin, 403, "拒绝来自其他站点的提交"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = Run(c.send);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_TRUE(a.Shows(c.shows)) << a.body;
        // Nobody is logged in by it.
        if (!a.Memid().empty()) {
            EXPECT_TRUE(Get("/coop/", a.Memid()).Shows("id=\"frmLogin\""));
        }
    }
    // The same answer whether the name exists or the password is wrong, but for the name typed
    // back.
    EXPECT_EQ(
        platform::Replace(Login("shop", "wrong", "10.0.0.9").body, "value=\"shop\"", "value=\"x\""),
        platform::Replace(Login("nobody", "wrong", "10.0.0.9").body, "value=\"nobody\"",
                          "value=\"x\""));

    // The spaces around the name are dropped by the login. Two wrong passwords for shop were
    // posted before this, fewer than the five that block a name in the throttle test; more of them
    // above this line could turn the success into a refusal.
    const Answer in = Login(" shop ", kSecret);
    ASSERT_EQ(in.status, 302) << in.body;
    EXPECT_EQ(in.Header("Location"), "/coop/index.asp");
    EXPECT_NE(in.Header("Set-Cookie").find("HttpOnly"), std::string::npos);
    EXPECT_TRUE(Get("/coop/index.asp", in.Memid()).Shows("jsnx.CoopId = "));
}

TEST_P(CoopPagesTest, FailedLoginsAreThrottledPerNameAndPerAddress) {
    Registered("shop");
    for (int i = 0; i < 5; ++i) Login("shop", "wrong", "10.1.0." + std::to_string(i));
    const Answer blocked = Login("shop", kSecret, "10.1.1.1");
    EXPECT_EQ(blocked.status, 200);
    EXPECT_TRUE(blocked.Shows("登录失败次数过多，请15分钟后再试")) << blocked.body;
    Registered("other");
    // The reverse: twenty names, n0 to n19, fail once each from one address, so no name comes near
    // its own limit.
    for (int i = 0; i < 20; ++i) Login("n" + std::to_string(i), "wrong", "10.2.0.1");
    EXPECT_TRUE(Login("other", kSecret, "10.2.0.1").Shows("登录失败次数过多"));
    EXPECT_EQ(Login("other", kSecret, "10.2.0.2").status, 302);
}

TEST_P(CoopPagesTest, ThePartnersPagesServeOnlyThePartnerWhoseLoginWasVerified) {
    const std::string first = Registered("first");
    Registered("second");
    const std::string first_id = Value("SELECT CoopId FROM ZAVIO_COOP WHERE UserId='first'");
    const std::string second_id = Value("SELECT CoopId FROM ZAVIO_COOP WHERE UserId='second'");

    // A CoopId in the request names nobody to these pages.
    EXPECT_TRUE(
        Get("/coop/index.asp?CoopId=" + second_id, first).Shows("jsnx.CoopId = " + first_id + ";"));
    // The query names the second partner while the cookie belongs to the first. The two values
    // read next show whose row was written.
    EXPECT_TRUE(
        Post("/coop/index.asp?CoopId=" + second_id, "IsBBS=1", first).Shows("设置保存成功"));
    EXPECT_EQ(Value("SELECT IsBBS FROM ZAVIO_COOP WHERE CoopId=" + first_id), "1");
    EXPECT_EQ(Value("SELECT IsBBS FROM ZAVIO_COOP WHERE CoopId=" + second_id), "0");

    struct Case {
        std::string what;
        Send send;
        int status;
        std::string shows;
    };
    Send by_query;
    // The id belongs to a real login, so the login form can appear only because these pages do not
    // take it from the query.
    by_query.target = "/coop/index.asp?MEMID=" + first;
    Send forged;
    forged.target = "/coop/index.asp";
    // It has 24 characters like a real id, so it is not turned away merely for its length.
    forged.memid = "ABCDEFGHIJKLMNOPQRSTUVWX";
    Send post_without_login;
    post_without_login.method = "POST";
    post_without_login.target = "/coop/index.asp";
    post_without_login.body = "IsBBS=1";
    // Copies the post without a login and changes only the target, so it too carries no cookie.
    Send element_without_login = post_without_login;
    element_without_login.target = "/coop/index.asp?Handle=element.add&StapleId=999999";
    const Case cases[] = {
        {"the memory id in the query, not the cookie", by_query, 200, "id=\"frmLogin\""},
        {"a memory id nobody was given", forged, 200, "id=\"frmLogin\""},
        {"a setup save without a login", post_without_login, 403, "请先登录合作系统"},
        {"an element without a login", element_without_login, 403, "请先登录合作系统"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = Run(c.send);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_TRUE(a.Shows(c.shows)) << a.body;
    }
    // The refusal has to come before anything is written: a 403 that still left an element would
    // be caught here.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_COOP_ELEMENT"), "0");

    // A removed partner's login ends with him.
    Sql("DELETE FROM ZAVIO_COOP WHERE CoopId=" + first_id);
    // Only the database row was deleted and the cookie is the same as before, so a remembered
    // login is not enough without the partner's row.
    EXPECT_TRUE(Get("/coop/index.asp", first).Shows("id=\"frmLogin\""));
}

TEST_P(CoopPagesTest, LogoutEndsTheLoginOnlyWhenPostedFromTheSite) {
    const std::string memid = Registered("shop");
    Send cross;
    cross.method = "POST";
    cross.target = "/coop/index.asp?Action=logout";
    cross.memid = memid;
    cross.origin = "http://evil.example";
    EXPECT_EQ(Run(cross).status, 403);
    EXPECT_EQ(Get("/coop/index.asp?Action=logout", memid).status, 302);  // a GET changes nothing
    // Checked after both the foreign POST and the GET, so one look proves that neither of them
    // ended the login.
    EXPECT_TRUE(Get("/coop/", memid).Shows("jsnx.CoopId"));
    const Answer out = Post("/coop/index.asp?Action=logout", "", memid);
    EXPECT_EQ(out.status, 302);
    EXPECT_EQ(out.Header("Location"), "/coop/index.asp");
    EXPECT_TRUE(Get("/coop/", memid).Shows("id=\"frmLogin\""));
}

TEST_P(CoopPagesTest, TheSectionsOpenToPartnersAreListedForALoggedInPartner) {
    // The title holds a quote and a < to test the escaping of the JSON, and Coop=1 opens the
    // section to partners. The section with Coop=0 below must be missing from the list.
    Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark,Coop) VALUES (7,'新闻\"<','7',1)");
    Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark,Coop) VALUES (8,'closed','8',0)");
    EXPECT_EQ(Get("/coop/staple.asp").status, 403);
    const Answer list = Get("/coop/staple.asp", Registered("shop"));
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(list.body, "[{\"SeqId\":7,\"Title\":\"新闻\\\"\\u003C\"}]");
}

// A partner places a link through his own pages and a hostile text by hand; his visitors see the
// link, and the text without script, event handlers or script addresses, in every markup.
TEST_P(CoopPagesTest, APartnersElementsReachHisVisitorsDefused) {
    Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark,Coop) VALUES (7,'新闻','7',1)");
    const std::string memid = Registered("shop");
    const std::string id = Value("SELECT CoopId FROM ZAVIO_COOP WHERE UserId='shop'");
    EXPECT_TRUE(Post("/coop/index.asp", "Effect=7", memid).Shows("设置保存成功"));
    const std::string add = "/coop/index.asp?Handle=element.add&StapleId=7";
    // The handler answers with the bare text OK instead of a page. The fields are encoded here by
    // UrlEncode and not by Fields.
    EXPECT_EQ(Post(add,
                   "Category=0&Title=" + platform::UrlEncode("合作首页") +
                       "&Content=http%3A%2F%2Fpartner.example%2F",
                   memid)
                  .body,
              "OK");
    // Written directly to the table, so the front pages have to defuse the text when they show it.
    // It holds a script element, an event handler, a script address in a link and a picture with a
    // data address.
    Sql("INSERT INTO ZAVIO_COOP_ELEMENT (CoopId,StapleId,Category,Title,Content,Serial) VALUES (" +
        id +
        ",7,1,'','<script>steal()</script><b onclick=\"steal()\">粗</b><a "
        "href=\"javascript:steal()\">点</a>"
        "<img src=\"data:image/gif;base64,R0l\" />',1)");
    // A link whose address is a script. Its title must still be shown below, while the address
    // must not.
    Sql("INSERT INTO ZAVIO_COOP_ELEMENT (CoopId,StapleId,Category,Title,Content,Serial) VALUES (" +
        id + ",7,0,'坏链接','javascript:steal()',2)");

    // The Accept header selects the markup, and each markup must pass the same checks.
    for (const char* accept : {"text/vnd.wap.wml", "application/vnd.wap.xhtml+xml", "text/html"}) {
        SCOPED_TRACE(accept);
        Send s;
        s.target = "/staple.asp?StapleId=7&CoopId=" + id;
        s.accept = accept;
        const Answer page = Run(s);
        EXPECT_EQ(page.status, 200);
        const std::string& body = page.raw.body;
        EXPECT_NE(body.find("合作首页"), std::string::npos) << body;
        EXPECT_NE(body.find("http://partner.example/"), std::string::npos);
        // This text stands inside the b element that carried onclick: the harmless words have to
        // survive while the handler goes.
        EXPECT_NE(body.find("粗"), std::string::npos);
        EXPECT_NE(body.find("坏链接"), std::string::npos);
        // Lower-casing first catches a hostile piece in any letter case, such as <SCRIPT.
        const std::string lower = platform::LCase(body);
        for (const char* hostile : {"<script", "steal()", "onclick", "javascript:", "data:image"}) {
            EXPECT_EQ(lower.find(hostile), std::string::npos) << hostile << "\n" << body;
        }
    }
    // Without the partner's CoopId the section shows none of it.
    EXPECT_EQ(Get("/staple.asp?StapleId=7").raw.body.find("合作首页"), std::string::npos);
}

// Makes one run of each test for every engine in AllEngines(), named by EngineNamer. Without it
// the TEST_P bodies above would never be run.
INSTANTIATE_TEST_SUITE_P(Engines, CoopPagesTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::server

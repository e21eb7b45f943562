// What the member pages refuse and what they never keep: registrations and logins that are
// turned away, return addresses that lead off the site, throttled guessing, the memory id that a
// login replaces, and passwords that live only as salted hashes. On both database engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using zv::testing::RequestBuilder;
// Matches the Host header that Send puts on each request, so a Post with the default origin counts
// as coming from the site's own page. Change the two together, or the expected successes turn into
// refusals.
constexpr const char* kSite = "http://wap.example";

// A test drives the pages through the dispatcher and then looks for the outcome in three places:
// the answer, the database tables and the memory files under root_. The suite is parameterized by
// engine, so SQL written in a test body has to work on both.
class MemberRefusalTest : public testing::OnEachEngine<testing::SiteTest> {
protected:
    // Builds a dispatcher for each test. root_ already has its value here, since member
    // initializers run before SetUp.
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        init.admin_password = "admin-password";
        dispatcher_ = MakeDispatcher(init);
    }

    // Adds what Get and Post requests have in common. An empty memid sends no Cookie header at
    // all, so the visitor arrives without a memory, which is different from sending an empty id.
    platform::HttpResponse Send(RequestBuilder b, const std::string& remote,
                                const std::string& memid) {
        b.Header("Host", "wap.example")
            .Header("Accept", "application/vnd.wap.xhtml+xml")
            .Remote(remote);
        if (!memid.empty()) b.Header("Cookie", "COOKIE=1; MEMID=" + memid);
        return dispatcher_->Handle(b.Build()).response;
    }
    platform::HttpResponse Post(const std::string& target, const std::string& body,
                                const std::string& origin = kSite,
                                const std::string& remote = "10.0.0.1",
                                const std::string& memid = {}) {
        RequestBuilder b(target);
        b.Method("POST").Body(body);
        if (!origin.empty()) b.Header("Origin", origin);
        return Send(std::move(b), remote, memid);
    }
    platform::HttpResponse Get(const std::string& target, const std::string& remote = "10.0.0.1",
                               const std::string& memid = {}) {
        return Send(RequestBuilder(target), remote, memid);
    }

    // Joins both row counts into one text, so a refused registration that left a row in only one
    // of the tables, say "2/2" turning into "3/2", shows up in a single comparison.
    std::string Members() const {
        return Value("SELECT COUNT(*) FROM ZAVIO_USER") + "/" +
               Value("SELECT COUNT(*) FROM ZAVIO_USER_LOGIN");
    }

    // The values go into the form body unchanged, so anything but plain ASCII letters and digits
    // must already be percent-encoded. A failed ASSERT here leaves only this helper; the calling
    // test carries on.
    void Register(const std::string& nick, const std::string& mobile, const std::string& password) {
        const auto r =
            Post("/register.asp", "Nick=" + nick + "&Mobile=" + mobile + "&Passwd=" + password);
        ASSERT_NE(r.body.find("注册成功"), std::string::npos) << r.body;
    }

    // The MEMID cookie the answer sets, "" for none.
    static std::string CookieId(const platform::HttpResponse& r) {
        // The 6 is the length of "MEMID=". For "MEMID=ABC; path=/" the semicolon stands at 9, so
        // three characters are taken. Without a semicolon the length becomes huge and substr stops
        // at the end of the value.
        for (const auto& [name, value] : r.headers) {
            if (name == "Set-Cookie" && value.starts_with("MEMID="))
                return value.substr(6, value.find(';') - 6);
        }
        return {};
    }
    // Gives "" when the answer is no redirect, which then fails the prefix checks made on it.
    static std::string Location(const platform::HttpResponse& r) {
        for (const auto& [name, value] : r.headers) {
            if (name == "Location") return value;
        }
        return {};
    }
    // Converts the file from the GB code page so that it can be compared with the UTF-8 literals
    // here. If nothing could be read the result is "", in which a search for unwanted text finds
    // nothing either, so pair such a check with one for text that must be there.
    std::string MemoryText(const std::string& id) const {
        const auto bytes = platform::fs::ReadFile(root_ + "/memory/" + id + ".mem");
        return bytes ? platform::FromCodePage(*bytes, platform::kCodePageGb) : std::string();
    }

    std::string root_ = tmp_ / "site";
    std::shared_ptr<Dispatcher> dispatcher_;
};

TEST_P(MemberRefusalTest, RegistrationsThatAreTurnedAway) {
    // This member supplies the nick and the mobile number that the duplicate cases below try to
    // take again.
    Register("%E8%80%81%E4%BC%9A%E5%91%98", "13900000000", "old-secret1");  // 老会员
    // Counted after the registration above, so each case is measured against the same state and
    // none may add to it.
    const std::string before = Members();
    struct Case {
        const char* what;
        std::string body;
        std::string origin;
        const char* message;
    };
    // A valid number and password, so that only the nick or the origin can be the reason for a
    // refusal.
    const std::string ok_tail = "&Mobile=13911111111&Passwd=new-secret1";
    // The length cases sit one step past their limits: 21 against 20, 5 against 6, 65 against 64.
    // The guest's number and nick are not registered here, so they must be taken from the start.
    // The last case also breaks the nick limit, and expecting the size message shows that the body
    // limit is applied first.
    const Case cases[] = {
        {"from another site", "Nick=new" + ok_tail, "http://evil.example", "请从本站的页面提交"},
        {"from a sandboxed frame", "Nick=new" + ok_tail, "null", "请从本站的页面提交"},
        {"an empty nick", "Nick=" + ok_tail, kSite, "请输入昵称"},
        {"a nick of blanks", "Nick=+++" + ok_tail, kSite, "请输入昵称"},
        {"a nick of 21 characters", "Nick=" + std::string(21, 'n') + ok_tail, kSite,
         "昵称不能超过20个字"},
        {"a nick with a control character", "Nick=a%01b" + ok_tail, kSite,
         "昵称中含有不能使用的字符"},
        {"a nick the memory file cannot hold", "Nick=%F0%9F%98%80" + ok_tail, kSite,
         "昵称中含有不能使用的字符"},
        {"an empty mobile number", "Nick=new&Mobile=&Passwd=new-secret1", kSite, "请输入手机号码"},
        {"a mobile number of 21 digits",
         "Nick=new&Mobile=" + std::string(21, '1') + "&Passwd=new-secret1", kSite,
         "手机号码不能超过20位"},
        {"a mobile number with letters", "Nick=new&Mobile=139abc&Passwd=new-secret1", kSite,
         "手机号码只能由数字组成"},
        {"an empty password", "Nick=new&Mobile=13911111111&Passwd=", kSite, "请输入密码"},
        {"a password of 5 characters", "Nick=new&Mobile=13911111111&Passwd=12345", kSite,
         "密码太简单，至少需要6位"},
        {"the mobile number as password", "Nick=new&Mobile=13911111111&Passwd=13911111111", kSite,
         "密码太简单，不能与手机号码相同"},
        {"a password of 65 characters",
         "Nick=new&Mobile=13911111111&Passwd=" + std::string(65, 'p'), kSite, "密码不能超过64位"},
        {"a member's mobile number", "Nick=new&Mobile=13900000000&Passwd=new-secret1", kSite,
         "该手机号码已经注册过了"},
        {"the guest's mobile number", "Nick=new&Mobile=99910000000&Passwd=new-secret1", kSite,
         "该手机号码已经注册过了"},
        {"a member's nick", "Nick=%E8%80%81%E4%BC%9A%E5%91%98" + ok_tail, kSite,
         "该昵称已经有人使用了"},
        {"the guest's nick", "Nick=%E6%B8%B8%E5%AE%A2" + ok_tail, kSite, "该昵称已经有人使用了"},
        {"a body over the page's limit", "Nick=" + std::string(1100, 'n') + ok_tail, kSite,
         "超过最大数据请求长度：1024"},
    };
    // A refusal is an ordinary page with status 200, holding both the message and the form to try
    // again. The member count is compared within the loop so that a failure names its case.
    for (const Case& c : cases) {
        const auto r = Post("/register.asp", c.body, c.origin);
        EXPECT_EQ(r.status, 200) << c.what;
        EXPECT_NE(r.body.find(c.message), std::string::npos) << c.what << "\n" << r.body;
        EXPECT_NE(r.body.find("action=\"/register.asp?"), std::string::npos)
            << c.what << ": the form again";
        EXPECT_EQ(Members(), before) << c.what << " stored a member";
    }
}

TEST_P(MemberRefusalTest, LoginsThatAreTurnedAwaySayNothingAboutTheNumber) {
    Register("member", "13900000001", "right-secret");
    Register("blocked", "13900000009", "right-secret");
    // Registration stores Status 9999, as the password test checks; changing it to 9 is what makes
    // this member blocked.
    Sql("UPDATE ZAVIO_USER SET Status=9 WHERE Mobile='13900000009'");
    struct Case {
        const char* what;
        std::string body;
        std::string origin;
        const char* message;
    };
    // Order matters: the wrong password case must come before the unknown number, because its page
    // is kept for that comparison. The number with quotes must be answered like any other unknown
    // one, and the blocked member gives the right password, so only the status can turn him away.
    const Case cases[] = {
        {"from another site", "Mobile=13900000001&Passwd=right-secret", "http://evil.example",
         "请从本站的页面提交"},
        {"without a password", "Mobile=13900000001&Passwd=", kSite, "请输入手机号码和密码"},
        {"a wrong password", "Mobile=13900000001&Passwd=wrong-secret", kSite, "手机号码或密码错误"},
        {"a number nobody has", "Mobile=13900000002&Passwd=wrong-secret", kSite,
         "手机号码或密码错误"},
        {"a number that is no number", "Mobile=1'OR'1&Passwd=wrong-secret", kSite,
         "手机号码或密码错误"},
        {"a blocked member", "Mobile=13900000009&Passwd=right-secret", kSite, "您的帐号已被停用"},
    };
    // The registrations above logged their members in; from here on no memory may be made.
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/memory"))
        std::filesystem::remove(entry);
    std::string wrong_password_page;
    int n = 0;
    for (const Case& c : cases) {
        const auto r = Post("/login.asp", c.body, c.origin, "10.0.1." + std::to_string(++n));
        EXPECT_EQ(r.status, 200) << c.what;
        EXPECT_NE(r.body.find(c.message), std::string::npos) << c.what << "\n" << r.body;
        EXPECT_NE(r.body.find("action=\"/login.asp?"), std::string::npos)
            << c.what << ": the form again";
        EXPECT_TRUE(std::filesystem::is_empty(root_ + "/memory"))
            << c.what << " logged somebody in";
        // Apart from the memory id, an unknown number gets the very page a wrong password gets.
        const std::string page = std::regex_replace(r.body, std::regex("[A-Z0-9]{24}"), "ID");
        // Saved with the id already replaced, since the id differs from answer to answer. The
        // mobile number has 11 digits and is not touched by the 24-character pattern, so equal
        // pages also mean that the typed number is not repeated in them.
        if (std::string(c.what) == "a wrong password") wrong_password_page = page;
        if (std::string(c.what) == "a number nobody has") {
            EXPECT_EQ(page, wrong_password_page);
        }
    }
}

TEST_P(MemberRefusalTest, TheReturnAddressIsFollowedOnlyToAPageOfThisSite) {
    Register("member", "13900000001", "right-secret");
    // Each location is the expected beginning of the redirect, up to the new memory id. An id
    // already in the address is dropped before the new one is appended, so
    // "/msgbox.asp?MEMID=A...&Handle=View" becomes "/msgbox.asp?Handle=View&MEMID=". A refused
    // address falls back to the console; this includes a full address naming this very host, and
    // the logout page, which would end the login just made.
    const struct {
        const char* referer;  // URL-encoded, as the login form carries it
        const char* location;
    } cases[] = {
        {"%2Fcontent.asp%3FStapleId%3D1%26ContentId%3D2",
         "/content.asp?StapleId=1&ContentId=2&MEMID="},
        {"%2Fmsgbox.asp%3FMEMID%3DAAAAAAAAAAAAAAAAAAAAAAAA%26Handle%3DView",
         "/msgbox.asp?Handle=View&MEMID="},
        {"http%3A%2F%2Fevil.example%2F", "/console.asp?MEMID="},
        {"%2F%2Fevil.example%2Fx", "/console.asp?MEMID="},
        {"%2F%5Cevil.example", "/console.asp?MEMID="},
        {"https%3A%2F%2Fwap.example%2Fcontent.asp", "/console.asp?MEMID="},
        {"%2Fcontent.asp%0D%0ASet-Cookie%3A%20x%3D1", "/console.asp?MEMID="},
        {"javascript%3Aalert(1)", "/console.asp?MEMID="},
        {"%2Flogout.asp", "/console.asp?MEMID="},
        {"%2Findex.asp%3Fx%3D%24(MEMID)", "/index.asp?x=%24(MEMID)&MEMID="},
    };
    for (const auto& c : cases) {
        const auto r = Post(std::string("/login.asp?Referer=") + c.referer,
                            "Mobile=13900000001&Passwd=right-secret");
        EXPECT_EQ(r.status, 302) << c.referer << "\n" << r.body;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(Location(r).rfind(c.location, 0), 0u) << c.referer << " went to " << Location(r);
        // The link and the cookie must carry the same id. With no cookie the search is for
        // "MEMID=&", which a redirect with a real id does not contain.
        EXPECT_NE(Location(r).find("MEMID=" + CookieId(r) + "&"), std::string::npos) << Location(r);
    }
    // The form carries a return address of this site on, and drops one of another site.
    const auto form = Get("/login.asp?Referer=%2Fstaple.asp%3FStapleId%3D3");
    // The form encodes the address anew and writes the dot as %2E, so the text looked for differs
    // from the one sent.
    EXPECT_NE(form.body.find("Referer=%2Fstaple%2Easp%3FStapleId%3D3"), std::string::npos)
        << form.body;
    const auto foreign = Get("/login.asp?Referer=http%3A%2F%2Fevil.example%2F");
    EXPECT_EQ(foreign.body.find("evil"), std::string::npos) << foreign.body;
}

TEST_P(MemberRefusalTest, FailedLoginsAreThrottledPerNumberAndPerAddress) {
    Register("first", "13900000001", "right-secret");
    Register("second", "13900000002", "right-secret");
    // Five wrong passwords for one number, each from another address: the number is closed, even
    // to its right password, while the other member still logs in.
    for (int i = 0; i < 5; ++i) {
        // The fifth failure still gets the ordinary message; the closing shows from the next
        // attempt on.
        EXPECT_NE(Post("/login.asp", "Mobile=13900000001&Passwd=guess" + std::to_string(i), kSite,
                       "10.0.2." + std::to_string(i))
                      .body.find("手机号码或密码错误"),
                  std::string::npos);
    }
    const auto closed =
        Post("/login.asp", "Mobile=13900000001&Passwd=right-secret", kSite, "10.0.2.100");
    EXPECT_NE(closed.body.find("登录失败的次数太多，请稍后再试"), std::string::npos) << closed.body;
    // Comes from the address that was just refused, which shows that the refusal hangs on the
    // number and not on the address.
    EXPECT_EQ(
        Post("/login.asp", "Mobile=13900000002&Passwd=right-secret", kSite, "10.0.2.100").status,
        302);

    // Twenty failures from one address, each for another number: the address is closed, also
    // for a member's right password, which still works from elsewhere.
    for (int i = 0; i < 20; ++i) {
        // Gives 13700001000 to 13700001019. Each number fails only once, so the limit per number
        // stays out of play and only the address collects failures.
        Post("/login.asp", "Mobile=1370000" + std::to_string(1000 + i) + "&Passwd=guess", kSite,
             "10.0.3.1");
    }
    const auto address =
        Post("/login.asp", "Mobile=13900000002&Passwd=right-secret", kSite, "10.0.3.1");
    EXPECT_NE(address.body.find("登录失败的次数太多，请稍后再试"), std::string::npos)
        << address.body;
    EXPECT_EQ(
        Post("/login.asp", "Mobile=13900000002&Passwd=right-secret", kSite, "10.0.3.2").status,
        302);
}

// A memory id that somebody knew before the login (given in a link, say) is worth nothing after
// it: the login moves the memory to a new id and deletes the old file.
TEST_P(MemberRefusalTest, ALoginNeverKeepsTheMemoryIdItCameWith) {
    Register("member", "13900000001", "right-secret");
    const std::string planted = "PLANTED00000000000000000";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // login reads it. The address in it is the one the login comes from, and the note is there to
    // be found again under the new id.
    std::ofstream(root_ + "/memory/" + planted + ".mem") << "0;10.0.4.1;note=1";
    const auto r =
        Post("/login.asp", "Mobile=13900000001&Passwd=right-secret", kSite, "10.0.4.1", planted);
    ASSERT_EQ(r.status, 302);
    const std::string fresh = CookieId(r);
    EXPECT_EQ(fresh.size(), 24u);
    EXPECT_NE(fresh, planted);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/memory/" + planted + ".mem"));
    // The content moves along with the login; only the id changes.
    EXPECT_NE(MemoryText(fresh).find(";note=1"), std::string::npos) << MemoryText(fresh);
    // The old id must now lead to a guest's answer, while the new one shows the member.
    EXPECT_NE(Get("/console.asp", "10.0.4.1", planted).body.find("只有注册用户才能使用会员中心"),
              std::string::npos);
    EXPECT_NE(Get("/console.asp", "10.0.4.1", fresh).body.find("昵称：member"), std::string::npos);

    // Logging out ends the memory: the file goes and the cookie expires.
    const auto out = Get("/logout.asp", "10.0.4.1", fresh);
    EXPECT_NE(out.body.find("您已经安全退出"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/memory/" + fresh + ".mem"));
    // The id from before the logout is sent once more, and it no longer stands for the member.
    EXPECT_NE(Get("/console.asp", "10.0.4.1", fresh).body.find("只有注册用户才能使用会员中心"),
              std::string::npos);
}

TEST_P(MemberRefusalTest, PasswordsAreKeptOnlyAsSaltedHashesAndTheMemoryGetsTheWholeRow) {
    // Both members take the same password, so a difference between the stored forms can only come
    // from the salt.
    Register("one", "13900000001", "same-secret");
    Register("two", "13900000002", "same-secret");
    const std::string first =
        Value("SELECT Passwd FROM ZAVIO_USER_LOGIN WHERE Mobile='13900000001'");
    const std::string second =
        Value("SELECT Passwd FROM ZAVIO_USER_LOGIN WHERE Mobile='13900000002'");
    EXPECT_TRUE(first.starts_with("$argon2id$")) << first;
    EXPECT_NE(first, second);  // salted
    EXPECT_EQ(first.find("same-secret"), std::string::npos);
    // Counts the login rows whose user row has the same number and UserId and also holds the
    // status, address and time of a fresh registration. A login row without such a user compares
    // with NULL and is not counted, so "2" means both members are complete in both tables.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_USER_LOGIN l WHERE l.UserId=(SELECT UserId FROM "
                    "ZAVIO_USER u WHERE "
                    "u.Mobile=l.Mobile AND u.Status=9999 AND u.RegisterIP='10.0.0.1' AND "
                    "u.RegisterTime>0)"),
              "2");

    const auto r = Post("/login.asp", "Mobile=13900000001&Passwd=same-secret", kSite, "10.0.5.1");
    ASSERT_EQ(r.status, 302);
    const std::string memory = MemoryText(CookieId(r));
    EXPECT_EQ(memory.find("same-secret"), std::string::npos) << memory;
    EXPECT_EQ(memory.find("argon2"), std::string::npos) << memory;
    // Every column of the member's row that holds a value, under its own name.
    const runtime::Schema schema = runtime::LoadSchema(root_ + "/config/schema.txt");
    auto row = Db()->Execute("SELECT * FROM ZAVIO_USER WHERE Mobile='13900000001'");
    ASSERT_FALSE(row->Eof());
    // The columns come from the site's schema file, so a column added there is checked without a
    // change here. Empty values are skipped. The leading semicolon ties the match to the whole
    // name: ";nick=one" cannot be found in the tail of a longer name.
    for (const auto& column : schema.Table("ZAVIO_USER")->columns) {
        const std::string value = shared::ToStr(row->Field(column.name));
        if (value.empty()) continue;
        EXPECT_NE(memory.find(";" + platform::LCase(column.name) + "=" + value), std::string::npos)
            << column.name << " in " << memory;
    }
}

TEST_P(MemberRefusalTest, BookmarksArePagesOfThisSiteKeptPerMember) {
    Register("one", "13900000001", "one-secret");
    Register("two", "13900000002", "two-secret");
    // The bookmark addresses below name this section as StapleId=1, so it must be the first one
    // stored.
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Mark) VALUES ('新闻','1')");
    const std::string one =
        CookieId(Post("/login.asp", "Mobile=13900000001&Passwd=one-secret", kSite, "10.0.6.1"));
    const std::string two =
        CookieId(Post("/login.asp", "Mobile=13900000002&Passwd=two-secret", kSite, "10.0.6.2"));
    // The address becomes a parameter value itself, so callers pass it percent-encoded.
    const auto mark = [&](const std::string& url) {
        return Get("/marker.asp?Handle=Add&URL=" + url, "10.0.6.1", one).body;
    };
    // Added with the memory id in the address and then again without it: the second attempt counts
    // as a duplicate because the id is removed before addresses are compared and stored.
    EXPECT_NE(mark("%2Fstaple.asp%3FStapleId%3D1%26MEMID%3D" + one).find("书签添加成功"),
              std::string::npos);
    EXPECT_NE(mark("%2Fstaple.asp%3FStapleId%3D1").find("该页面已在您的书签中"), std::string::npos);
    for (const char* foreign :
         {"http%3A%2F%2Fevil.example%2F", "%2F%2Fevil.example", "javascript%3Ax", ""}) {
        EXPECT_NE(mark(foreign).find("只能收藏本站的页面"), std::string::npos) << foreign;
    }
    // The title was not sent with the request; it is the title of the section the address names.
    EXPECT_EQ(Value("SELECT Title || ' ' || URL FROM ZAVIO_MARKER"), "新闻 /staple.asp?StapleId=1");
    const std::string seq = Value("SELECT SeqId FROM ZAVIO_MARKER");

    const auto list = Get("/marker.asp", "10.0.6.1", one);
    EXPECT_NE(list.body.find("1.新闻"), std::string::npos) << list.body;
    EXPECT_NE(Get("/marker.asp", "10.0.6.2", two).body.find("尚无任何书签"), std::string::npos);
    // Another member cannot remove it; its owner can.
    EXPECT_NE(Get("/marker.asp?Handle=Remove&SeqId=" + seq, "10.0.6.2", two)
                  .body.find("找不到您要删除的书签"),
              std::string::npos);
    // The refused removal must also have left the row in place, not just shown the message.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MARKER"), "1");
    EXPECT_NE(
        Get("/marker.asp?Handle=Remove&SeqId=" + seq, "10.0.6.1", one).body.find("书签删除成功"),
        std::string::npos);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MARKER"), "0");
    // A guest is asked to register, and is brought back to the page he wanted to keep.
    const auto guest = Get("/marker.asp?Handle=Add&URL=%2Findex.asp", "10.0.6.3");
    EXPECT_NE(guest.body.find("只有注册用户才能使用书签功能"), std::string::npos) << guest.body;
    // The bookmark address is encoded twice, as a value within a value. Its slash is %2F in the
    // marker address, and encoding that address again turns the percent sign into %25, giving
    // %252F. Decoding once gives back "/marker.asp?Handle=Add&URL=%2Findex.asp".
    EXPECT_NE(guest.body.find("Referer=%2Fmarker%2Easp%3FHandle%3DAdd%26URL%3D%252Findex%2Easp"),
              std::string::npos)
        << guest.body;
}

// Creates the runs of the parameterized tests above, one set for each engine; without it their
// bodies would not run.
ZV_ON_EACH_ENGINE(MemberRefusalTest);

}  // namespace
}  // namespace zv::server

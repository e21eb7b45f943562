// The administrators page behind the real login: every handler's right and refusal, adding,
// editing, disabling, enabling and removing administrators with the rows they leave, the guards
// that keep the console from locking everyone out, groups and their power strings, the own
// password with its effect on this and other logins, and the disk-usage pop-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server_fixture.hpp"
#include "test_database.hpp"
#include "testing.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using zv::testing::RequestBuilder;

// Run sends this as the Host header, while its Origin header spells the same host out as a
// literal, so the two have to be changed together.
constexpr const char* kHost = "wap.example";
// The blank inside has to survive the trip through a form, so any request body takes this through
// Field, which sends it as %20. The letters are all lower case, which lets the password test try
// the upper-case form as a wrong password.
constexpr const char* kPassword = "secret pass";
// A power string is 66 characters: a leading 1, the status digit and 64 key places. Status 1 makes
// a super administrator. The 47 ones fill the last 47 places and the 17 before them stay 0, the
// same key part that the group form stores for Grant=1.
const std::string kSuperPower = "11" + std::string(17, '0') + std::string(47, '1');
// Status 0 and no key set, so an account whose group carries this has only the rights of its own
// Power column, if that holds any.
const std::string kNoPower = "10" + std::string(64, '0');

// A power string that grants the keys named.
std::string PowerOf(std::initializer_list<const char*> keys, int16_t status = 0) {
    // Every known key is written as 0 before the named ones become 1, so the result does not
    // depend on what a fresh IPower holds. The keys are 16-bit variants. With the default status 0
    // the string starts with "10", as those written by the group form do.
    admin::IPower power;
    for (std::size_t i = 0; i < admin::IPower::kKeyCount; ++i) {
        power.SetItem(admin::IPower::KeyName(i), platform::Variant(static_cast<int16_t>(0)));
    }
    for (const char* key : keys) power.SetItem(key, platform::Variant(static_cast<int16_t>(1)));
    power.SetStatus(status);
    return power.getPower();
}

// A form value as a GB2312 page sends it.
std::string Field(std::string_view text) {
    // The text is UTF-8 in this source and goes out as code page 936 bytes, so the conversion
    // comes first and the escaping works byte by byte. A blank is 0x20: the high half gives 2 and
    // the low half 0, hence %20. Looping with unsigned char keeps bytes from 0x80 up positive, as
    // std::isalnum and the table index need.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : platform::ToCodePage(text, 936)) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return out;
}

// What a test looks at after one request. The body is readable UTF-8 whatever the handler sent, so
// expectations can be written as plain literals; headers are read from raw.
struct Answer {
    int status = 0;
    std::string body;  // decoded from the answer's character set
    platform::HttpResponse raw;
    bool Shows(std::string_view text) const { return body.find(text) != std::string::npos; }
};

// Each test gets a fresh site under the temporary folder and talks to it only through dispatcher_,
// as a browser would, while the SQL helpers prepare rows and check what the handlers left. A login
// is represented by its memory id, a plain string, so one test can hold several logins at once and
// switch between them per request.
class ManagerPagesTest : public testing::OnEachEngine<testing::SiteTest> {
protected:
    // The dispatcher has to exist before the query, which reads the group of the administrator
    // named admin from the site's own database. Tests use that id wherever they need the super
    // administrators' group instead of assuming a number.
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        init.admin_password = kPassword;
        dispatcher_ = MakeDispatcher(init);
        super_group_ = Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='admin'");
    }
    // The time source is set through a free function and not through this fixture, so a test that
    // fixes the clock would leave it fixed for the next one without this.
    void TearDown() override { platform::SetTimeSourceForTesting(nullptr); }

    // Sends one request and decodes the reply. An empty memid sends no cookie at all, which makes
    // the request anonymous. The body is used for POST only, and only a POST carries the Origin
    // header.
    Answer Run(const std::string& method, const std::string& target, const std::string& body,
               const std::string& memid, const std::string& remote = "127.0.0.1") const {
        RequestBuilder b(target);
        b.Method(method).Header("Host", kHost).Remote(remote);
        if (!memid.empty()) b.Header("Cookie", "MEMID=" + memid);
        if (method == "POST") b.Header("Origin", "http://wap.example").Body(body);
        Reply reply = dispatcher_->Handle(b.Build());
        Answer a;
        a.status = reply.response.status;
        // Most handlers here answer in code page 936, but some replies, such as the one to
        // Handle=Change, declare UTF-8. Decoding those as 936 would garble the Chinese texts, so
        // the declared character set decides.
        const bool utf8 =
            reply.response.Header("Content-Type").find("charset=utf-8") != std::string::npos;
        a.body = utf8 ? reply.response.body : platform::FromCodePage(reply.response.body, 936);
        // The move comes last because status, headers and body are all read from reply.response
        // above it.
        a.raw = std::move(reply.response);
        return a;
    }
    Answer Get(const std::string& target, const std::string& memid) const {
        return Run("GET", target, {}, memid);
    }
    Answer Post(const std::string& target, const std::string& body,
                const std::string& memid) const {
        return Run("POST", target, body, memid);
    }
    // Logs in without a cookie and returns the answer unjudged, for tests that expect a refusal.
    // LogIn is the variant that insists on success.
    Answer Login(const std::string& name, const std::string& password) const {
        return Run("POST", "/admin_login.asp",
                   "Name=" + Field(name) + "&Password=" + Field(password), {});
    }
    // The memory id of a successful login.
    std::string LogIn(const std::string& name = "admin",
                      const std::string& password = kPassword) const {
        // A good login redirects, so 302 is the mark of success. EXPECT is used because ASSERT
        // cannot return from a function that yields a string; after a failure the caller may get
        // an empty id, and Run then sends its requests anonymously.
        const Answer a = Login(name, password);
        EXPECT_EQ(a.status, 302) << name << "\n" << a.body;
        const std::string cookie = a.raw.Header("Set-Cookie");
        // For "MEMID=abc; path=/" the semicolon is at 9, so 9 - 6 = 3 characters from position 6
        // give "abc". Without a semicolon the length becomes huge and substr stops at the end of
        // the header.
        return cookie.rfind("MEMID=", 0) == 0 ? cookie.substr(6, cookie.find(';') - 6)
                                              : std::string();
    }
    // Meant for a GET of an administration page, where an ended login gets a 302 instead. It does
    // not fit the login form itself, which answers 200 when it turns someone away.
    static bool LoggedIn(const Answer& a) { return a.status == 200; }

    // Every row of a query, fields joined by "|", rows by "\n".
    std::string Rows(const std::string& sql) const {
        // A bar follows every field, the last one included, so a row of boss1 and 0 reads
        // "boss1|0|\n". Expected strings need that trailing bar, and a query without rows gives an
        // empty string.
        auto rs = Db()->Execute(sql);
        std::string out;
        for (; !rs->Eof(); rs->MoveNext()) {
            for (int32_t i = 0; i < rs->FieldCount(); ++i) out += shared::ToStr(rs->Field(i)) + "|";
            out += "\n";
        }
        return out;
    }
    // A snapshot of both tables, taken before and after a refused act to show that nothing was
    // written. Login counts and times are not part of it, so an equal snapshot says nothing about
    // those.
    std::string Accounts() const {
        return Rows(
                   "SELECT SeqId,Name,Passwd,Power,GroupId,Forbid FROM ZAVIO_ADMIN ORDER BY "
                   "SeqId") +
               Rows("SELECT SeqId,Name,Intro,Power FROM ZAVIO_ADMIN_GROUP ORDER BY SeqId");
    }
    // The values go into the SQL as they are, so a name or intro holding a single quote would
    // break the statement. The id is looked up by name, so names should be unique within a test.
    std::string AddGroup(const std::string& name, const std::string& power,
                         const std::string& intro = "") const {
        Sql("INSERT INTO ZAVIO_ADMIN_GROUP (Name,Intro,Power) VALUES ('" + name + "','" + intro +
            "','" + power + "')");
        return Value("SELECT SeqId FROM ZAVIO_ADMIN_GROUP WHERE Name='" + name + "'");
    }
    // An administrator who can log in with kPassword.
    std::string AddAdmin(const std::string& name, const std::string& group,
                         const std::string& power = "") const {
        // The password is stored as the digest that the login compares with. The group id is
        // placed unquoted as a number and need not exist: passing 9999 makes an administrator
        // without a group. An empty power leaves him with the rights of his group alone.
        Sql("INSERT INTO ZAVIO_ADMIN (Name,Passwd,Power,GroupId) VALUES ('" + name + "','" +
            shared::GetMD5(platform::Variant(kPassword)) + "','" + power + "'," + group + ")");
        return Value("SELECT SeqId FROM ZAVIO_ADMIN WHERE Name='" + name + "'");
    }
    std::string Id(const std::string& name) const {
        return Value("SELECT SeqId FROM ZAVIO_ADMIN WHERE Name='" + name + "'");
    }

    std::string root_ = tmp_ / "site";
    std::shared_ptr<Dispatcher> dispatcher_;
    std::string super_group_;
};

// The clerk holds one right that none of these handlers asks for, so each request has to meet the
// refusal of its own handler. The ids sent belong to real rows, which keeps a "not found" answer
// from standing in for a missing right.
TEST_P(ManagerPagesTest, AnOrdinaryAdministratorIsRefusedEveryActOfASuperAdministrator) {
    const std::string group = AddGroup("clerks", PowerOf({"AddContent"}));
    const std::string clerk = AddAdmin("clerk", group);
    const std::string memid = LogIn("clerk");
    const std::string before = Accounts();
    struct Case {
        const char* method;
        std::string target;
        std::string body;
        std::string answer;  // a text of the answer
    };
    // Form posts answer with a script that calls the parent window's message box, so their
    // refusals carry this prefix. The handlers that take id lists answer with bare text and are
    // matched without it.
    const std::string warning = "prt.MsgBox.show(MSG_WARNING, \"";
    // Some cases carry a second point. Handle=ADD in capitals must still reach the add handler,
    // the edit tries to move the clerk into the super group, and the password case sends the
    // correct old password so that only the missing right can refuse it. The last one names no
    // known handle and gets the unknown-operation text.
    const Case cases[] = {
        {"GET", "/admin_manager.asp?Handle=Modify&SeqId=" + clerk, "",
         "<b>您没有超级管理员的权限</b>"},
        {"GET", "/admin_manager.asp?Handle=Group.Add", "", "您没有超级管理员的权限\r\n</body>"},
        {"GET", "/admin_manager.asp?Handle=Group.Modify&GroupId=" + group, "",
         "您没有新建管理员分组的权限\r\n</body>"},
        {"GET", "/admin_manager.asp?Handle=space", "", "<b>您没有查看空间状况的权限</b>"},
        {"POST", "/admin_manager.asp?Handle=ADD&Option=2",
         "Name=x&Passwd=a&CfmPwd=a&Group=" + group, warning + "您没有添加管理员的权限\");"},
        {"POST", "/admin_manager.asp?Handle=Modify&SeqId=" + clerk,
         "Passwd=&CfmPwd=&Group=" + super_group_, warning + "您没有编辑管理员的权限\");"},
        {"POST", "/admin_manager.asp?Handle=Change", "Type=0&SeqId=1", "您没有编辑管理员的权限"},
        {"POST", "/admin_manager.asp?Handle=Remove", "SeqId=1", "您没有删除管理员的权限"},
        {"POST", "/admin_manager.asp?Handle=Group.Add", "Name=g&Grant=1",
         warning + "您没有新建管理员分组的权限\");"},
        {"POST", "/admin_manager.asp?Handle=Group.Modify&GroupId=" + group, "Name=g&Grant=1",
         warning + "您没有编辑管理员分组的权限\");"},
        {"POST", "/admin_manager.asp?Handle=Group.Remove", "SeqId=" + group,
         "您没有编辑管理员分组的权限\r\n"},
        {"POST", "/admin_manager.asp?Handle=Password&Option=3",
         "OldPwd=" + Field(kPassword) + "&NewPwd=n&NewCfm=n", warning + "您没有修改密码的权限\");"},
        {"POST", "/admin_manager.asp?Handle=list", "", "未知操作\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const Answer a = Run(c.method, c.target, c.body, memid);
        EXPECT_EQ(a.status, 200);
        EXPECT_TRUE(a.Shows(c.answer)) << a.body;
    }
    // The plain replies are the refusal alone.
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Change", "Type=0&SeqId=1", memid).body,
              "您没有编辑管理员的权限");
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Group.Remove", "SeqId=1", memid).body,
              "您没有编辑管理员分组的权限\r\n");
    // Checked once after all the posts, so a single forbidden write by any of them shows up here.
    EXPECT_EQ(Accounts(), before);

    // The main page: three tabs hold the refusal, the password form is there for everyone.
    const Answer main = Get("/admin_manager.asp", memid);
    // Counting is needed because Shows only tells whether the text occurs. Three hits mean that
    // each of the three restricted tabs printed its own refusal.
    std::size_t refusals = 0;
    for (std::size_t at = main.body.find("您没有超级管理员的权限"); at != std::string::npos;
         at = main.body.find("您没有超级管理员的权限", at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 3u);
    EXPECT_TRUE(
        main.Shows("<form id=\"frmMain_3\" action=\"admin_manager.asp?Handle=Password&Option=3\""));
    // The forms of the restricted tabs must be absent, not merely accompanied by a refusal.
    EXPECT_FALSE(main.Shows("frmMain_0"));
    // Being refused does not cost the clerk his login.
    EXPECT_TRUE(LoggedIn(Get("/admin.asp", memid)));
}

TEST_P(ManagerPagesTest, MainPageListsAdministratorsAndGroupsWithTheirTextsEncoded) {
    // Markup in the stored names and an ampersand and line break in the intro show whether the
    // page encodes them: the list must print &lt;i&gt; and turn the line break into <br/>.
    const std::string group = AddGroup("<i>editors</i>", kNoPower, "first line\r\nsecond & last");
    AddAdmin("<b>ed</b>", group);
    // 1000000000 is 2001-09-09 01:46:40 UTC, and the page is expected to show 09:46, eight hours
    // later. The other two values feed the disabled mark and the login count of 7.
    Sql("UPDATE ZAVIO_ADMIN SET Forbid=1,LoginCount=7,Outime=1000000000 WHERE Name='<b>ed</b>'");
    // He never logs in, so his time cell must hold a non-breaking space instead of a date worked
    // out from zero.
    AddAdmin("never", group);
    AddAdmin("orphan", "9999");
    const std::string memid = LogIn();
    const Answer a = Get("/admin_manager.asp?Option=2", memid);
    ASSERT_EQ(a.status, 200);
    // rfind with start position 0 can only match at the very beginning, so this demands that the
    // page starts with these bytes.
    EXPECT_EQ(a.body.rfind("<html>\r\n<head>\r\n", 0), 0u);
    // Each piece is wrapped in std::string because a range-for over a braced list needs elements
    // of one type, and some pieces are built from ids at run time.
    for (const std::string& part : {
             std::string("<title>Zavio v1.3 - 管理员管理</title>"),
             std::string("jsnx.Caption = \"Zavio\";\r\njsnx.Option = 2;\r\n-->"),
             std::string("<script language=\"javascript\" "
                         "src=\"images/zv_manager.js\"></script>\r\n</head>"),
             std::string(R"(<tr id="child_3" style="display:none">)"),
             std::string(R"(<iframe id="console" name="console" width="100%" height="30")"),
             std::string("<form id=\"frmMain_2\" action=\"admin_manager.asp?Handle=Add&Option=2\" "
                         "method=\"post\" "
                         "onsubmit=\"return false\" target=\"console\">"),
             std::string("<td>&lt;i&gt;editors&lt;/i&gt;</td>"),
             std::string("<td>&lt;b&gt;ed&lt;/b&gt;</td>"),
             std::string("<td>禁用</td>"),
             std::string("<td align=\"right\">7</td>"),
             std::string("<td align=\"right\">2001-09-09 09:46</td>"),
             std::string("<td align=\"right\">&nbsp;</td>"),
             std::string(R"(stat="1" onchange="jsnx.Manager.control(this, )" + Id("<b>ed</b>") +
                         ")\">"),
             std::string("<option value=\"2\">启用</option>"),
             std::string("<option value=\"2\">禁用</option>"),
             std::string("<td>first line<br/>second &amp; last</td>"),
             std::string("<option value=\"" + group + "\">&lt;i&gt;editors&lt;/i&gt;</option>"),
             std::string("onchange=\"jsnx.Group.control(this, " + group + ")\""),
         }) {
        EXPECT_TRUE(a.Shows(part)) << part << "\n" << a.body;
    }
    // An administrator whose group is gone is not listed.
    EXPECT_FALSE(a.Shows("<td>orphan</td>"));
}

TEST_P(ManagerPagesTest, AddingAnAdministratorChecksTheFormAndHeCanLogInAtOnce) {
    const std::string memid = LogIn();
    const std::string group = AddGroup("editors", PowerOf({"ChangePassword"}));
    // Inserted by hand because AddAdmin does not double quotes. The stored name is o'neil, which
    // the form later sends as o%27neil: the handler has to find him and report the name taken, not
    // fail on the quote.
    Sql("INSERT INTO ZAVIO_ADMIN (Name,Passwd,GroupId) VALUES ('o''neil','x'," + group + ")");
    struct Case {
        std::string body;
        const char* message;
    };
    const std::string g = "&Group=" + group;
    // A plus sign is a blank in a form, so +++ is an empty name once trimmed and ++admin+ is admin
    // again. Group 0 and 99999999999, which does not fit in 32 bits, both count as no group
    // chosen.
    const Case cases[] = {
        {"Name=+++&Passwd=a&CfmPwd=a" + g, "请输入管理员帐号"},
        {"Name=bob&Passwd=++&CfmPwd=" + g, "请输入管理员密码"},
        {"Name=bob&Passwd=a&CfmPwd=b" + g, "管理员密码与确认密码不符"},
        {"Name=++admin+&Passwd=a&CfmPwd=a" + g, "该管理员帐号已被占用"},
        {"Name=o%27neil&Passwd=a&CfmPwd=a" + g, "该管理员帐号已被占用"},
        {"Name=bob&Passwd=a&CfmPwd=a&Group=0", "请先选择管理员分组"},
        {"Name=bob&Passwd=a&CfmPwd=a&Group=99999999999", "请先选择管理员分组"},
    };
    const std::string before = Accounts();
    for (const Case& c : cases) {
        const Answer a = Post("/admin_manager.asp?Handle=Add&Option=2", c.body, memid);
        EXPECT_TRUE(
            a.Shows(std::string("    prt.MsgBox.show(MSG_WARNING, \"") + c.message + "\");\r\n"))
            << c.body << "\n"
            << a.body;
        // doAccept belongs to the success answer, where it leads back to the list; a refusal must
        // leave the user on the form.
        EXPECT_FALSE(a.Shows("doAccept")) << c.body;
    }
    EXPECT_EQ(Accounts(), before);

    // With the clock held still, the Intime written by the handler can be compared exactly.
    platform::SetTimeSourceForTesting([] { return int64_t{1700000000}; });
    // Worked out through the same conversion from the current time, not written as the literal
    // 1700000000, because a stored stamp need not equal the UTC seconds.
    const std::string intime = std::to_string(shared::DateToStamp(platform::Now()));
    // The outer blanks of name and password must be dropped, while the blank inside the password
    // stays. The confirmation comes without outer blanks, so the two agree only if trimming
    // happens before the comparison.
    const Answer ok = Post("/admin_manager.asp?Handle=add&Option=2",
                           "Name=+" + Field("小王") + "+&Passwd=+" + Field("新 密码") +
                               "+&CfmPwd=" + Field("新 密码") + g,
                           memid);
    EXPECT_TRUE(ok.Shows("<title>Zavio v1.3 - 添加管理员</title>")) << ok.body;
    EXPECT_TRUE(
        ok.Shows("function myload()\r\n{\r\n"
                 "    var prt = window.parent;\r\n"
                 "    var frm = prt.document.getElementById(\"frmMain_2\");\r\n"
                 "    prt.MsgBox.show(MSG_HINT, \"管理员添加成功\");\r\n"
                 "    prt.MsgBox.doAccept(function()\r\n    {\r\n"
                 "        prt.location.replace(\"admin_manager.asp?Option=0\");\r\n"
                 "    }, true);\r\n"
                 "    frm.SubmitButton.disabled = false;\r\n}\r\n"))
        << ok.body;
    // In column order: the digest of the trimmed password, an empty power string, no logins yet,
    // the chosen group, not disabled, the fixed creation time and no last login.
    EXPECT_EQ(
        Rows("SELECT Passwd,Power,LoginCount,GroupId,Forbid,Intime,Outime FROM ZAVIO_ADMIN WHERE "
             "Name='小王'"),
        shared::GetMD5(platform::Variant("新 密码")) + "||0|" + group + "|0|" + intime + "|0|\n");

    // He logs in with the password set for him, and his group's rights are his.
    const std::string his = LogIn("小王", "新 密码");
    // An empty id would make the next two requests anonymous and their failures misleading, so the
    // test stops here.
    ASSERT_FALSE(his.empty());
    EXPECT_TRUE(Get("/admin.asp?Handle=Head", his).Shows("小王，您好！"));
    EXPECT_TRUE(Get("/admin_manager.asp", his).Shows("您没有超级管理员的权限"));
}

TEST_P(ManagerPagesTest, EditingAnAdministratorChangesHisGroupAndPassword) {
    const std::string group = AddGroup("editors", kNoPower);
    const std::string other = AddGroup("writers", kNoPower);
    const std::string ed = AddAdmin("ed", group);
    // Super through his own Power column although his group grants nothing, so the handler must
    // look at the row's string and not at the group alone to protect him.
    const std::string boss = AddAdmin("boss", group, kSuperPower);
    const std::string memid = LogIn();

    const Answer popup = Get("/admin_manager.asp?Handle=modify&SeqId=" + ed, memid);
    EXPECT_TRUE(popup.Shows("<title>Zavio v1.3 - 编辑管理员</title>"));
    EXPECT_TRUE(popup.Shows("_import(\"kobix.Zavio.Kernel\");\r\nfunction chkAllX(obj)"));
    EXPECT_TRUE(popup.Shows(
        "<form id=\"frmMain\" action=\"admin_manager.asp?Handle=Modify&SeqId=" + ed + "\""));
    EXPECT_TRUE(popup.Shows("<b>编辑管理员[ed]</b>"));
    EXPECT_TRUE(popup.Shows("<option value=\"" + group + "\" selected=\"true\">editors</option>"));
    EXPECT_TRUE(popup.Shows("<option value=\"" + other + "\">writers</option>"));
    EXPECT_TRUE(Get("/admin_manager.asp?Handle=Modify&SeqId=" + boss, memid)
                    .Shows("<b>不能修改超级管理员的属性</b>"));
    EXPECT_TRUE(Get("/admin_manager.asp?Handle=Modify&SeqId=abc", memid)
                    .Shows("<b>找不到您要编辑的管理员</b>"));

    const std::string his = LogIn("ed");
    // Kept to show that none of the cases below touches the password, the successful one included.
    const std::string digest = Value("SELECT Passwd FROM ZAVIO_ADMIN WHERE Name='ed'");
    struct Case {
        std::string target;
        std::string body;
        const char* message;
        // The group that ed himself must have after the case, also when the case aims at boss or
        // at an id that does not exist.
        std::string group_after;
    };
    const std::string save = "/admin_manager.asp?Handle=Modify&SeqId=";
    const Case cases[] = {
        {save + ed, "Passwd=a&CfmPwd=b&Group=" + other, "管理员密码与确认密码不符", group},
        {save + ed, "Passwd=&CfmPwd=&Group=0", "请先选择管理员分组", group},
        {save + boss, "Passwd=&CfmPwd=&Group=" + other, "不能修改超级管理员的属性", group},
        {save + "777", "Passwd=&CfmPwd=&Group=" + other, "找不到您要编辑的管理员", group},
        // An empty password with a confirmation changes only the group.
        {save + ed, "Passwd=+&CfmPwd=zzz&Group=" + other, "管理员编辑成功", other},
    };
    // The cases share one database and run in order. The successful one moves ed to the other
    // group, so it has to stay last or the cases after it would need a different group_after.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Answer a = Post(c.target, c.body, memid);
        // The message type follows from the text: only the success message is a hint. Comparing
        // with a std::string compares characters, where two const char pointers would compare
        // addresses. The expected text runs to the closing brace, so an edit has no doAccept step
        // in between.
        EXPECT_TRUE(a.Shows(std::string("MSG_") +
                            (c.message == std::string("管理员编辑成功") ? "HINT" : "WARNING") +
                            ", \"" + c.message +
                            "\");\r\n    frm.SubmitButton.disabled = false;\r\n}"))
            << a.body;
        EXPECT_TRUE(a.Shows("var frm = prt.document.getElementById(\"frmMain\");"));
        EXPECT_EQ(Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='ed'"), c.group_after);
        EXPECT_EQ(Value("SELECT Passwd FROM ZAVIO_ADMIN WHERE Name='ed'"), digest);
    }
    // Moving him to another group leaves his login alive; only the password change further down
    // ends it.
    EXPECT_TRUE(LoggedIn(Get("/admin.asp", his)));

    // A new password ends his login; he comes back with it.
    EXPECT_TRUE(Post(save + ed, "Passwd=+fresh+&CfmPwd=fresh&Group=" + group, memid)
                    .Shows("管理员编辑成功"));
    EXPECT_EQ(Value("SELECT Passwd FROM ZAVIO_ADMIN WHERE Name='ed'"),
              shared::GetMD5(platform::Variant("fresh")));
    // His memory id is unchanged, but it was issued under the old password and is now redirected
    // to the login.
    EXPECT_EQ(Get("/admin.asp", his).status, 302);
    EXPECT_FALSE(LogIn("ed", "fresh").empty());
}

TEST_P(ManagerPagesTest, DisablingEnablingAndRemovingByIdLists) {
    const std::string group = AddGroup("editors", kNoPower);
    const std::string boss1 = AddAdmin("boss1", group, kSuperPower);
    const std::string clerk = AddAdmin("clerk", group);
    const std::string boss2 = AddAdmin("boss2", group, kSuperPower);
    const std::string orphan = AddAdmin("orphan", "9999");
    const std::string memid = LogIn();
    const std::string clerks = LogIn("clerk");

    // The clerk stands between two super administrators to show that a refusal does not stop the
    // list. boss1 is refused, the clerk is disabled, boss2 is refused, and the reply names only
    // the last one refused.
    const Answer off = Post("/admin_manager.asp?Handle=Change",
                            "Type=0&SeqId=" + boss1 + "," + clerk + "," + boss2, memid);
    EXPECT_EQ(off.raw.Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(off.body, "boss2为超级管理员，不能更改其任何属性<br/>");
    EXPECT_EQ(Rows("SELECT Name,Forbid FROM ZAVIO_ADMIN WHERE Name LIKE 'boss%' OR Name='clerk' "
                   "ORDER BY SeqId"),
              "boss1|0|\nclerk|1|\nboss2|0|\n");
    // A disabled administrator is out on his next request, and cannot log in again.
    EXPECT_EQ(Get("/admin.asp", clerks).status, 302);
    // An ended login is redirected on a GET but gets 403 on a POST.
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Password&Option=3", "OldPwd=x", clerks).status, 403);
    EXPECT_TRUE(Login("clerk", kPassword).body.find("该帐号已被禁用") != std::string::npos);

    // One without a group can still be handled by id; pieces that name nobody are passed over.
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Change",
                   "Type=0&SeqId=abc," + orphan + ",,99999999999,40000", memid)
                  .body,
              "OK");
    EXPECT_EQ(Value("SELECT Forbid FROM ZAVIO_ADMIN WHERE Name='orphan'"), "1");
    // Type=0 disabled them, and here 7 enables them again, so the value need not be 1.
    EXPECT_EQ(
        Post("/admin_manager.asp?Handle=Change", "Type=7&SeqId=" + clerk + "," + orphan, memid)
            .body,
        "OK");
    // The sum runs over the whole table, so it also shows that no other account was left disabled.
    EXPECT_EQ(Value("SELECT SUM(Forbid) FROM ZAVIO_ADMIN"), "0");
    EXPECT_FALSE(LogIn("clerk").empty());

    // Removing a list that holds the caller's own id removes the others and answers OK.
    const std::string own = Id("admin");
    // The clerk goes, the caller's own id and the x are skipped, and boss1 goes too: the
    // protection that Change gives super administrators does not apply to Remove.
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Remove",
                   "Type=0&SeqId=" + clerk + "," + own + ",x," + boss1, memid)
                  .body,
              "OK");
    EXPECT_EQ(Rows("SELECT Name FROM ZAVIO_ADMIN ORDER BY SeqId"), "admin|\nboss2|\norphan|\n");
    EXPECT_TRUE(LoggedIn(Get("/admin.asp", memid)));
}

TEST_P(ManagerPagesTest, NoAdministratorCanShutHimselfOut) {
    // Super by his group alone: the rows' own test would let him disable or move himself.
    const std::string plain = AddGroup("editors", kNoPower);
    // His own Power column stays empty, so being super depends entirely on the group and would be
    // lost on leaving it.
    const std::string chief = AddAdmin("chief", super_group_);
    const std::string chiefs = LogIn("chief");
    const std::string before = Accounts();
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Change", "Type=0&SeqId=" + chief, chiefs).body,
              "不能禁用您自己的帐号<br/>");
    // The target group has status 0 and his own string is empty, so this move would leave him an
    // ordinary administrator.
    const Answer demote = Post("/admin_manager.asp?Handle=Modify&SeqId=" + chief,
                               "Passwd=&CfmPwd=&Group=" + plain, chiefs);
    EXPECT_TRUE(demote.Shows("MSG_WARNING, \"不能取消您自己的超级管理员权限\");")) << demote.body;
    EXPECT_EQ(Accounts(), before);
    // Moving himself within what keeps him super is no demotion.
    const std::string second_super = AddGroup("deputies", "11" + std::string(64, '0'));
    EXPECT_TRUE(Post("/admin_manager.asp?Handle=Modify&SeqId=" + chief,
                     "Passwd=&CfmPwd=&Group=" + second_super, chiefs)
                    .Shows("管理员编辑成功"));

    // Super by his own string in an ordinary group: removing that group would remove him.
    const std::string deputy_group = AddGroup("owners", kNoPower);
    AddAdmin("deputy", deputy_group, kSuperPower);
    const std::string deputies = LogIn("deputy");
    // The caller's own group comes first in the list and is refused, yet the plain group after it
    // is still removed. The two counts below check both halves.
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Group.Remove", "SeqId=" + deputy_group + "," + plain,
                   deputies)
                  .body,
              "不能删除您自己所在的管理员组");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_ADMIN_GROUP WHERE SeqId=" + deputy_group), "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_ADMIN_GROUP WHERE SeqId=" + plain), "0");

    // A group whose super digit is not 1 may be edited, but the edit writes status 0.
    const std::string odd = AddGroup("odd", "12" + std::string(64, '0'));
    AddAdmin("third", odd);
    const std::string thirds = LogIn("third");
    EXPECT_TRUE(
        Post("/admin_manager.asp?Handle=Group.Modify&GroupId=" + odd, "Name=odd&Grant=1", thirds)
            .Shows("\"不能取消您自己的超级管理员权限\""));
    EXPECT_EQ(Value("SELECT Power FROM ZAVIO_ADMIN_GROUP WHERE SeqId=" + odd),
              "12" + std::string(64, '0'));
    // Another super administrator may.
    EXPECT_TRUE(
        Post("/admin_manager.asp?Handle=Group.Modify&GroupId=" + odd, "Name=odd&Grant=1", chiefs)
            .Shows("管理员分组编辑成功"));
    // Chief and deputy are still logged in after every refused and accepted change above.
    EXPECT_TRUE(LoggedIn(Get("/admin.asp", chiefs)));
    EXPECT_TRUE(LoggedIn(Get("/admin.asp", deputies)));
}

TEST_P(ManagerPagesTest, GroupFormsStoreThePowerStringOfTheTickedKeys) {
    const std::string memid = LogIn();
    struct Case {
        const char* what;
        std::string body;
        std::string power;
    };
    // The key part is always 64 digits. Grant=1 sets the last 47 even though ConfigWeb=0 is sent,
    // and Grant=0 leaves the boxes in charge. ConfigWeb is place 18, after 17 zeros, and
    // ViewMISCRecord is place 64: 17 + 1 + 45 + 1 = 64. The status digit stays 0, so even a group
    // with every key is not super.
    const Case cases[] = {
        {"Grant gives every key whatever the boxes say", "Name=all&Grant=1&ConfigWeb=0",
         "10" + std::string(17, '0') + std::string(47, '1')},
        {"no boxes, no keys", "Name=none", "10" + std::string(64, '0')},
        {"the ticked keys at their places", "Name=some&ConfigWeb=1&ViewMISCRecord=1&Grant=0",
         "10" + std::string(17, '0') + "1" + std::string(45, '0') + "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The intro arrives with a blank at either end and a line break in the middle; the stored
        // text must lose the blanks and keep the break.
        const Answer a =
            Post("/admin_manager.asp?Handle=Group.Add", c.body + "&Intro=+two%0D%0Alines+", memid);
        EXPECT_TRUE(a.Shows(
            "    var frm = prt.document.getElementById(\"frmMain\");\r\n    frm.reset();\r\n"
            "    prt.MsgBox.show(MSG_HINT, \"管理员分组添加成功\");\r\n"
            "    prt.MsgBox.doAccept(function()\r\n"))
            << a.body;
        // "Name=" is five characters, so "Name=all&Grant=1" has its ampersand at 8 and 8 - 5 = 3
        // gives "all". "Name=none" has no ampersand, the length becomes huge and substr takes the
        // rest.
        const std::string name = c.body.substr(5, c.body.find('&') - 5);
        EXPECT_EQ(Rows("SELECT Intro,Power FROM ZAVIO_ADMIN_GROUP WHERE Name='" + name + "'"),
                  "two\r\nlines|" + c.power + "|\n");
    }
    // Relies on the group "all" added in the loop above. The blanks around the name must be
    // trimmed before the search, or it would pass as new.
    EXPECT_TRUE(Post("/admin_manager.asp?Handle=Group.Add", "Name=+all+", memid)
                    .Shows("MSG_WARNING, \"组名已被占用\""));
    EXPECT_TRUE(Post("/admin_manager.asp?Handle=Group.Add", "Name=+&Grant=1", memid)
                    .Shows("MSG_WARNING, \"请输入组名\""));

    // The edit pop-up ticks the keys the group holds and shows its texts as typed.
    const std::string some = Value("SELECT SeqId FROM ZAVIO_ADMIN_GROUP WHERE Name='some'");
    // Written straight to the table so that the pop-up has to encode a stored name with markup
    // characters in it.
    Sql("UPDATE ZAVIO_ADMIN_GROUP SET Name='a<b&c' WHERE SeqId=" + some);
    const Answer popup = Get("/admin_manager.asp?Handle=Group.Modify&GroupId=" + some, memid);
    EXPECT_TRUE(popup.Shows("style=\"width:300px\" value=\"a&lt;b&amp;c\" />")) << popup.body;
    EXPECT_TRUE(
        popup.Shows("<textarea name=\"Intro\" class=\"area\" "
                    "style=\"width:300px;height:100px\">two\r\nlines</textarea>"));
    EXPECT_TRUE(
        popup.Shows("<input type=\"checkbox\" name=\"ConfigWeb\" value=\"1\" checked=\"true\" /> "
                    "可以配置站点的基本信息"));
    EXPECT_TRUE(popup.Shows(
        "<input type=\"checkbox\" name=\"ConfigIndex\" value=\"1\" /> 可以配置首页的基本信息"));
    EXPECT_TRUE(popup.Shows(
        "<input type=\"checkbox\" name=\"ViewMISCRecord\" value=\"1\" checked=\"true\" />"));
    EXPECT_TRUE(Get("/admin_manager.asp?Handle=Group.Modify&GroupId=" + super_group_, memid)
                    .Shows("不能更改超级管理员组的权限\r\n</body>"));
    EXPECT_TRUE(Get("/admin_manager.asp?Handle=Group.Modify&GroupId=0", memid)
                    .Shows("找不到您要编辑的分组\r\n</body>"));

    // Saving keeps its own name; another group's name is taken; the super group is never edited.
    const std::string edit = "/admin_manager.asp?Handle=Group.Modify&GroupId=";
    // The name decodes to a<b&c, the group's current one. The search for a taken name must leave
    // out the group being edited, or no group could be saved without renaming it.
    const Answer kept = Post(edit + some, "Name=a%3Cb%26c&Intro=x&AddAds=1", memid);
    EXPECT_TRUE(kept.Shows("MSG_HINT, \"管理员分组编辑成功\");")) << kept.body;
    // Only the add form is emptied after success; the edit form keeps what was typed.
    EXPECT_FALSE(kept.Shows("frm.reset()"));
    // The string is rebuilt from the posted boxes and not merged with the old one, so ConfigWeb
    // and ViewMISCRecord, which were set before, are gone.
    EXPECT_EQ(Value("SELECT Power FROM ZAVIO_ADMIN_GROUP WHERE SeqId=" + some),
              PowerOf({"AddAds"}));
    EXPECT_TRUE(Post(edit + some, "Name=none", memid).Shows("MSG_WARNING, \"组名已被占用\""));
    EXPECT_TRUE(Post(edit + super_group_, "Name=x", memid)
                    .Shows("MSG_WARNING, \"不能更改超级管理员组的权限\""));
    EXPECT_TRUE(
        Post(edit + "424242", "Name=x", memid).Shows("MSG_WARNING, \"找不到您要编辑的分组\""));
    // Neither the pop-up nor the refused save may have touched the string of the super group.
    EXPECT_EQ(Value("SELECT Power FROM ZAVIO_ADMIN_GROUP WHERE SeqId=" + super_group_),
              kSuperPower);
}

TEST_P(ManagerPagesTest, RemovingGroupsTakesTheirAdministratorsAndFreesTheirSectionsAndMedia) {
    const std::string memid = LogIn();
    const std::string g2 = AddGroup("g2", kNoPower);
    const std::string g3 = AddGroup("g3", kNoPower);
    const std::string keep = AddGroup("keep", kNoPower);
    AddAdmin("in2", g2);
    // His own super power does not protect him when his group is removed; he goes with it.
    AddAdmin("in3", g3, kSuperPower);
    AddAdmin("kept", keep);
    // One section row and one media row for a group that goes and one for a group that stays. The
    // titles carry the group id, so the final queries can tell the rows apart after GroupId has
    // changed.
    for (const std::string& g : {g2, keep}) {
        Sql(std::string("INSERT INTO ZAVIO_STAPLE (Title,GroupId) VALUES ('s")
                .append(g)
                .append("',")
                .append(g)
                .append(")"));
        Sql(std::string("INSERT INTO ZAVIO_MATTER (Title,Mark,GroupId) VALUES ('m")
                .append(g)
                .append("',")
                .append(g)
                .append(",")
                .append(g)
                .append(")"));
    }
    // The super group at the head of the list is refused, then g2 and g3 are removed while abc and
    // 4242 are passed over. The reply reports only the refusal, so the tables have to show what
    // was really removed.
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Group.Remove",
                   "SeqId=" + super_group_ + "," + g2 + ",abc,4242," + g3, memid)
                  .body,
              "不能删除超级管理员组");
    EXPECT_EQ(Rows("SELECT Name FROM ZAVIO_ADMIN_GROUP ORDER BY SeqId"), "超级管理员|\nkeep|\n");
    EXPECT_EQ(Rows("SELECT Name FROM ZAVIO_ADMIN ORDER BY SeqId"), "admin|\nkept|\n");
    // The rows of the removed group stay and their GroupId becomes 0. Sorting is by title as text,
    // so the expected order holds as long as the id of g2 sorts before that of keep, as 2 does
    // before 4.
    EXPECT_EQ(Rows("SELECT Title,GroupId FROM ZAVIO_STAPLE ORDER BY Title"),
              "s" + g2 + "|0|\ns" + keep + "|" + keep + "|\n");
    EXPECT_EQ(Rows("SELECT Title,GroupId FROM ZAVIO_MATTER ORDER BY Title"),
              "m" + g2 + "|0|\nm" + keep + "|" + keep + "|\n");
    // A list that names no group at all removes nothing and is no error.
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Group.Remove", "SeqId=abc,4242", memid).body, "OK");
}

TEST_P(ManagerPagesTest, OwnPasswordChangeKeepsThisLoginAndEndsTheOthers) {
    // Two logins in the same second both hold the login's time; only a password change tells
    // them apart.
    platform::SetTimeSourceForTesting([] { return int64_t{1700000000}; });
    const std::string memid = LogIn();
    const std::string other = LogIn();
    ASSERT_TRUE(LoggedIn(Get("/admin.asp", other)));

    const std::string save = "/admin_manager.asp?Handle=Password&Option=3";
    struct Case {
        std::string body;
        const char* message;
    };
    const std::string old = "OldPwd=" + Field(kPassword);
    // The order of the checks shows in the second case: the old password is wrong, but the missing
    // new one is reported first. The fourth case differs from the real password in letter case
    // only and must be refused. The last has the old password right, so only the confirmation is
    // at fault.
    const Case cases[] = {
        {"OldPwd=&NewPwd=n&NewCfm=n", "请输入旧密码"},
        {"OldPwd=wrong&NewPwd=++&NewCfm=", "请输入新密码"},
        {"OldPwd=wrong&NewPwd=n&NewCfm=n", "旧密码错误"},
        {"OldPwd=" + Field("SECRET PASS") + "&NewPwd=n&NewCfm=n", "旧密码错误"},
        {old + "&NewPwd=n&NewCfm=m", "新密码与确认密码不符"},
    };
    const std::string digest = Value("SELECT Passwd FROM ZAVIO_ADMIN WHERE Name='admin'");
    for (const Case& c : cases) {
        const Answer a = Post(save, c.body, memid);
        EXPECT_TRUE(
            a.Shows(std::string("    prt.MsgBox.show(MSG_WARNING, \"") + c.message + "\");"))
            << c.body;
    }
    EXPECT_EQ(Value("SELECT Passwd FROM ZAVIO_ADMIN WHERE Name='admin'"), digest);

    // Blanks around the typed passwords are not part of them.
    const Answer ok = Post(save,
                           "OldPwd=++" + Field(kPassword) + "+&NewPwd=+" + Field("新的") +
                               "&NewCfm=" + Field("新的") + "++",
                           memid);
    EXPECT_TRUE(
        ok.Shows("function myload()\r\n{\r\n"
                 "    var prt = window.parent;\r\n"
                 "    var frm = prt.document.getElementById(\"frmMain_3\");\r\n"
                 "    prt.MsgBox.show(MSG_HINT, \"密码修改成功\");\r\n"
                 "    frm.SubmitButton.disabled = false;\r\n}\r\n"))
        << ok.body;
    // The answer page must not repeat the password that was typed.
    EXPECT_FALSE(ok.Shows("新的"));
    const std::string fresh = shared::GetMD5(platform::Variant("新的"));
    EXPECT_EQ(Value("SELECT Passwd FROM ZAVIO_ADMIN WHERE Name='admin'"), fresh);
    // The login's memory is a file named after its id and stored in code page 936. It must now
    // hold the new digest in place of the old one, which is what keeps this login valid while the
    // other, still carrying the old digest, is turned away.
    const std::string memory =
        platform::FromCodePage(*platform::fs::ReadFile(root_ + "/memory/" + memid + ".mem"), 936);
    EXPECT_NE(memory.find(fresh), std::string::npos) << memory;
    EXPECT_EQ(memory.find(digest), std::string::npos) << memory;

    EXPECT_TRUE(LoggedIn(Get("/admin.asp", memid)));
    EXPECT_TRUE(LoggedIn(Get("/admin_manager.asp?Option=3", memid)));
    EXPECT_EQ(Get("/admin.asp", other).status, 302);
    // Here 200 is a refusal: the login form comes back with its message, where a success would
    // redirect.
    EXPECT_EQ(Login("admin", kPassword).status, 200);
    EXPECT_FALSE(LogIn("admin", "新的").empty());
}

// Only labels and the unit are compared, as the figures depend on what the site folder holds.
TEST_P(ManagerPagesTest, DiskUsagePopupCountsTheSiteFolder) {
    const std::string memid = LogIn();
    const Answer a = Get("/admin_manager.asp?Handle=Space", memid);
    EXPECT_TRUE(a.Shows("<title>Zavio v1.3 - 空间状况</title>"));
    // The edit pop-up carries this checkbox helper; the disk-usage window has no use for it and
    // must not include it.
    EXPECT_FALSE(a.Shows("chkAllX"));
    EXPECT_TRUE(a.Shows("<td width=\"40%\">文件夹数</td>")) << a.body;
    EXPECT_TRUE(a.Shows(" MB</td>"));
    EXPECT_TRUE(a.Shows("value=\"关闭窗口\" onclick=\"window.close()\""));

    // The right alone opens it for an ordinary administrator.
    AddAdmin("viewer", AddGroup("viewers", PowerOf({"ViewSpace"})));
    // ViewSpace is the only key his group holds and its status is 0, so the handler must ask for
    // that key and not for a super administrator.
    EXPECT_TRUE(Get("/admin_manager.asp?Handle=Space", LogIn("viewer")).Shows("文件夹数"));
}

ZV_ON_EACH_ENGINE(ManagerPagesTest);

}  // namespace
}  // namespace zv::server

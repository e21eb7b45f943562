// The member record window and the member actions on both engines: the record as stored and
// encoded, setting levels and removing members with every row they left (never the guest, never
// through an id of 0, all of a member or nothing), system messages and their cached count, and
// the rights of each.
#include <gtest/gtest.h>

#include "members_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"

namespace zv::admin {
namespace {

using platform::Variant;
using testing::kNowStamp;
using testing::PowerWithout;

// The guest's row comes with the site and not from SetUp, which is why ZAVIO_USER counts three
// rows after two members are added. Its level is 999.
constexpr int kGuest = 10000000;
constexpr int kA = 10000001;
constexpr int kB = 10000002;

// The tables that hold a member's rows by UserId.
constexpr const char* kKeyedTables[] = {"ZAVIO_GUESTBOOK", "ZAVIO_REMARK",     "ZAVIO_ARTICLE",
                                        "ZAVIO_MARKER",    "ZAVIO_TRADE",      "ZAVIO_USER_LOG",
                                        "ZAVIO_WAP_LOG",   "ZAVIO_USER_LOGIN", "ZAVIO_USER"};

// Sends member actions as requests and then counts rows across the tables, so that a removal can
// be judged by what it took and by what it left. Alice and Bob are added for each test, next to
// the guest.
class UserActionsTest : public testing::MembersSite {
protected:
    void SetUp() override {
        MembersSite::SetUp();
        if (IsSkipped()) return;
        PutMember(kA, "alice", "13800000001");
        PutMember(kB, "bob", "13900000002");
    }
    // A registered member with his login row.
    void PutMember(int id, const std::string& nick, const std::string& mobile) {
        // A member is two rows under one UserId, one for the record and one for the login, and
        // nick and mobile are written to both. Removal must take the two together.
        const std::string n = std::to_string(id);
        Sql("INSERT INTO ZAVIO_USER (UserId,Nick,Mobile,Status) VALUES (" + n + "," + Quoted(nick) +
            "," + Quoted(mobile) + ",9999)");
        Sql("INSERT INTO ZAVIO_USER_LOGIN (UserId,Mobile,Nick,Passwd) VALUES (" + n + "," +
            Quoted(mobile) + "," + Quoted(nick) + ",'x')");
    }
    // One row in each table keyed by the member, and a message from him to the other member.
    void PutLeavings(int id, int other) {
        // Leaves out ZAVIO_USER and ZAVIO_USER_LOGIN, whose rows PutMember writes. After this call
        // a member has nine rows by UserId and one sent message.
        const std::string n = std::to_string(id);
        for (const char* table :
             {"ZAVIO_GUESTBOOK", "ZAVIO_REMARK", "ZAVIO_ARTICLE", "ZAVIO_MARKER", "ZAVIO_TRADE",
              "ZAVIO_USER_LOG", "ZAVIO_WAP_LOG"}) {
            Sql(std::string("INSERT INTO ") + table + " (UserId) VALUES (" + n + ")");
        }
        PutMessage(id, other);
    }
    void PutMessage(int sender, int sendto) {
        Sql("INSERT INTO ZAVIO_MSGBOX (Sender,Sendto,Title) VALUES (" + std::to_string(sender) +
            "," + std::to_string(sendto) + ",'m')");
    }
    // Sums every trace of a member: his rows in the keyed tables plus the messages he sent or
    // received. A message between two members therefore counts once for each of them, which
    // matters when one is removed.
    int Rows(int id) {
        int n = 0;
        for (const char* table : kKeyedTables) n += Count(table, "UserId=" + std::to_string(id));
        return n + Count("ZAVIO_MSGBOX",
                         "Sender=" + std::to_string(id) + " OR Sendto=" + std::to_string(id));
    }
    std::string Level(int id) {
        return Value("SELECT Status FROM ZAVIO_USER WHERE UserId=" + std::to_string(id));
    }
    // A trigger that makes every delete from the table fail.
    void FailDeletesOf(const std::string& table) {
        // The engines need different statements: SQLite raises the error inside the trigger, while
        // PostgreSQL calls a function that must exist first. FOR EACH ROW makes PostgreSQL fire
        // only when a row is really deleted, as SQLite does, so a delete that matches nothing
        // still succeeds.
        if (GetParam() == platform::db::Engine::kSqlite) {
            Sql("CREATE TRIGGER zv_fail BEFORE DELETE ON " + table +
                " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        } else {
            Sql("CREATE FUNCTION zv_fail() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; "
                "END $$ LANGUAGE plpgsql");
            Sql("CREATE TRIGGER zv_fail BEFORE DELETE ON " + table +
                " FOR EACH ROW EXECUTE FUNCTION zv_fail()");
        }
    }
};

TEST_P(UserActionsTest, TheRecordShowsEveryValueEncoded) {
    // Puts markup, quotes and ampersands into several columns at once, and leaves the name and the
    // registration time unset to see how empty values are shown.
    Sql("UPDATE ZAVIO_USER SET "
        "Nick='<b>al</b>',Mobile='138\"><script>',LastPage='/content.asp?a=1&b=<i>',"
        "FirstUsedTime=" +
        std::to_string(kNowStamp) +
        ",VisitCount=12,LastUserAgent='Nokia & Co' WHERE UserId=" + std::to_string(kA));
    const std::string page = Get("/admin_user.asp?Handle=Detail&UserId=" + std::to_string(kA));
    EXPECT_TRUE(Has(page, "<title>Zavio v1.3 - 用户详情</title>"));
    EXPECT_TRUE(
        Has(page, "_import(\"kobix.Zavio.Kernel\");\r\n_import(\"kobix.Zavio.ImageBox\");"));
    const std::pair<const char*, std::string> rows[] = {
        {"用户昵称", "&lt;b&gt;al&lt;/b&gt;"},
        {"用户ID", std::to_string(kA)},
        {"手机号码", "138&quot;&gt;&lt;script&gt;"},
        {"用户姓名", "&nbsp;"},
        {"注册时间", "&nbsp;"},
        {"首次访问时间", "2024-05-10 12:00:00"},
        {"首页访问次数", "12"},
        {"最后访问页面", "/content.asp?a=1&amp;b=&lt;i&gt;"},
        {"最后使用UA", "Nokia &amp; Co"},
    };
    for (const auto& [label, value] : rows) {
        // The search text stops at an unclosed "<td" because the cells of the first row carry a
        // width attribute and others may not.
        const std::string cell =
            Between(page, std::string(label) + "</td>\r\n        <td", "</td>");
        // Cuts off the rest of the opening tag: from ' width="80%">&lt;b&gt;al' only the part
        // after the first '>' is kept. This works because an encoded value holds no raw '>' of its
        // own.
        EXPECT_EQ(cell.substr(cell.find('>') + 1), value) << label << "\n" << page;
    }
    EXPECT_TRUE(Has(page, "<td width=\"20%\">用户昵称</td>\r\n        <td width=\"80%\">"));
    // These look at the whole page, not just the cells, so a value repeated elsewhere without
    // encoding would be noticed.
    EXPECT_FALSE(Has(page, "<script>"));
    EXPECT_FALSE(Has(page, "<i>"));
}

TEST_P(UserActionsTest, TheRecordOfNobodyAndWithoutTheRight) {
    // An id too large for 32 bits, such as 99999999999, must be answered like an unknown one and
    // neither fail nor wrap round to some other member.
    for (const char* query : {"&UserId=5", "&UserId=abc", "", "&UserId=99999999999"}) {
        const std::string page = Get(std::string("/admin_user.asp?Handle=detail") + query);
        EXPECT_TRUE(Has(page, "找不到到您要查看的用户")) << query;
        EXPECT_FALSE(Has(page, "用户昵称")) << query;
    }
    // The refusal is the entire body, so nothing of the record can stand beside it.
    const std::string refused = Get("/admin_user.asp?Handle=detail&UserId=" + std::to_string(kA),
                                    PowerWithout({"ViewUser"}));
    EXPECT_TRUE(Has(refused, "<body class=\"system2\">\r\n您没有查看用户的权限\r\n</body>"))
        << refused;
}

TEST_P(UserActionsTest, LevelsChangeForTheSelectedMembersOnly) {
    const std::string a = std::to_string(kA), b = std::to_string(kB);
    // Puts B last, behind every kind of entry to be skipped, so a list that stopped at the first
    // bad one would leave B at his old level. The guest's number is valid and present, yet his
    // level must stay 999.
    EXPECT_EQ(Post("/admin_user.asp?Handle=move",
                   "UserId=" + a + ",0,,abc,10000000,-5,99999999999," + b + "&Status=9"),
              "OK");
    EXPECT_EQ(Level(kA), "9");
    EXPECT_EQ(Level(kB), "9");
    EXPECT_EQ(Level(kGuest), "999");
    // A member that does not exist changes nothing, and the level is stored as given.
    EXPECT_EQ(Post("/admin_user.asp?Handle=move", "UserId=12345678," + a + "&Status=99999"), "OK");
    EXPECT_EQ(Level(kA), "99999");
    // The unknown id 12345678 must not create a member: still the guest, A and B.
    EXPECT_EQ(Count("ZAVIO_USER"), 3);

    // Uses Send instead of Post to see the content type and charset too, which a refusal must set
    // like any other answer.
    const auto refused = Send("POST", "/admin_user.asp?Handle=move", "UserId=" + a + "&Status=9",
                              PowerWithout({"ModifyUser"}));
    EXPECT_EQ(refused.body, "您没有编辑用户的权限");
    EXPECT_EQ(refused.content_type, "text/xml");
    EXPECT_EQ(refused.charset, "utf-8");
    EXPECT_EQ(Level(kA), "99999");
}

TEST_P(UserActionsTest, RemovalTakesEverythingTheMemberLeftAndNothingElse) {
    // A and B write to each other and the guest writes to B, so B has messages that must go with A
    // and one that must stay.
    PutLeavings(kA, kB);
    PutLeavings(kB, kA);
    PutLeavings(kGuest, kB);
    Sql("INSERT INTO ZAVIO_MSGBOX (Sender,SenderName,Sendto,SendtoName,Title) VALUES "
        "(0,'站长',0,'用户','sys')");
    // B starts with nine keyed rows and three messages, twelve in all. Removing A takes the two
    // they exchanged and leaves ten. The counts are taken before the request because afterwards
    // A's part can no longer be told.
    const int b_rows = Rows(kB) - 2;  // less the two messages A sent to and received from B
    const int guest_rows = Rows(kGuest);

    // The guest's id stands in the list as a valid number, so only a rule of its own can keep his
    // rows; the 0 could match the system message stored above.
    EXPECT_EQ(
        Post("/admin_user.asp?Handle=remove", "UserId=," + std::to_string(kA) + ",0,abc,10000000"),
        "OK");
    EXPECT_EQ(Rows(kA), 0);
    EXPECT_EQ(Rows(kB), b_rows);
    EXPECT_EQ(Rows(kGuest), guest_rows);
    EXPECT_EQ(Count("ZAVIO_USER", "UserId=" + std::to_string(kGuest)), 1);
    // An id of 0 never reaches the messages: the system's own message stays.
    EXPECT_EQ(Count("ZAVIO_MSGBOX", "Sender=0 AND Sendto=0"), 1);
    // The number and the nick are free again for a new member.
    EXPECT_EQ(Count("ZAVIO_USER_LOGIN", "Mobile='13800000001' OR Nick='alice'"), 0);
    // Guards against a delete that is too wide: the other login row must remain.
    EXPECT_EQ(Count("ZAVIO_USER_LOGIN", "Nick='bob'"), 1);

    EXPECT_EQ(Post("/admin_user.asp?Handle=remove", "UserId=" + std::to_string(kB),
                   PowerWithout({"DeleteUser"})),
              "您没有删除用户的权限");
    EXPECT_EQ(Rows(kB), b_rows);
}

TEST_P(UserActionsTest, AFailedRemovalLeavesTheMemberWhole) {
    PutLeavings(kA, kB);
    PutLeavings(kB, kA);
    // Taken before the failure is set up, as the number A must still have at the end.
    const int a_rows = Rows(kA);
    // Blocking the member's own row makes the removal fail after rows in other tables may already
    // be deleted, which is the case where a rollback is needed.
    FailDeletesOf("ZAVIO_USER");
    // B goes first and fails at his own row: nothing of him is gone, and A is not reached.
    try {
        Post("/admin_user.asp?Handle=remove",
             "UserId=" + std::to_string(kB) + "," + std::to_string(kA));
        // Reached only if the request returns normally. The error is expected to pass through the
        // page to the caller as a ComError; another exception type would fail the test.
        ADD_FAILURE() << "no error";
    } catch (const platform::ComError&) {
    }
    EXPECT_EQ(Rows(kA), a_rows);
    // One row from a keyed table, both messages and both login rows stand for the rest: had the
    // deletes been kept one by one, some of these counts would be lower.
    EXPECT_EQ(Count("ZAVIO_GUESTBOOK", "UserId=" + std::to_string(kB)), 1);
    EXPECT_EQ(Count("ZAVIO_MSGBOX"), 2);
    EXPECT_EQ(Count("ZAVIO_USER_LOGIN"), 2);
}

TEST_P(UserActionsTest, SystemMessagesAreCheckedStoredAndCounted) {
    Sql("INSERT INTO ZAVIO_MSGBOX (Sender,Sendto,Title) VALUES (0,0,'earlier')");
    // A message between members, there to show that the cached count takes in system messages
    // only.
    PutMessage(kA, kB);
    struct Refusal {
        const char* fields;
        const char* answer;
    };
    // The title is checked before the content, so two blank fields are answered for the title, and
    // an absent title is treated like one of spaces.
    const Refusal refusals[] = {
        {"Title=%20%20&Content=", "请输入标题"},
        {"Title=%20&Content=text", "请输入标题"},
        {"Title=t&Content=%20", "请输入内容"},
        {"Content=text", "请输入标题"},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(Post("/admin_user.asp?Handle=send", r.fields), r.answer) << r.fields;
    EXPECT_EQ(Count("ZAVIO_MSGBOX"), 2);
    // Refused messages leave the cache entry unset, so the first accepted one below starts without
    // a stored count.
    EXPECT_TRUE(Entry("Zavio.MsgCount").IsEmpty());

    // A title holding another placeholder of the statement is stored as typed.
    const std::string title = "it's $(Content) 通知";
    EXPECT_EQ(
        Post("/admin_user.asp?Handle=send", "Title=" + platform::UrlEncode(" " + title + " ") +
                                                "&Content=" + platform::UrlEncode("正文 <b>")),
        "OK");
    // The spaces posted around the title are gone, and $(Content) inside it was not replaced by
    // the text of the message.
    EXPECT_EQ(Value("SELECT Title FROM ZAVIO_MSGBOX WHERE Title<>'earlier' AND Sender=0"), title);
    // Sender and receiver are both 0 with fixed names, and the content is stored with its raw
    // markup, so encoding is left to display.
    EXPECT_EQ(Value("SELECT Sender || ',' || SenderName || ',' || Sendto || ',' || SendtoName || "
                    "',' || Content || ','"
                    " || Status || ',' || Intime FROM ZAVIO_MSGBOX WHERE Title=" +
                    Quoted(title)),
              "0,站长,0,用户,正文 <b>,0," + std::to_string(kNowStamp));
    // The count is 2 although nothing was cached: the earlier message and the new one. Adding one
    // to an empty entry would have given 1, and counting the members' message 3.
    EXPECT_EQ(shared::ToLng(Entry("Zavio.MsgCount")), 2);
    EXPECT_EQ(Post("/admin_user.asp?Handle=SEND", "Title=a&Content=b"), "OK");
    EXPECT_EQ(shared::ToLng(Entry("Zavio.MsgCount")), 3);

    // Removing a member leaves the count alone.
    EXPECT_EQ(Post("/admin_user.asp?Handle=remove", "UserId=" + std::to_string(kA)), "OK");
    // The removal deleted A's message to B, which was never part of this count.
    EXPECT_EQ(shared::ToLng(Entry("Zavio.MsgCount")), 3);

    EXPECT_EQ(
        Post("/admin_user.asp?Handle=send", "Title=a&Content=b", PowerWithout({"ModifyUser"})),
        "您没有发送系统消息的权限");
    // The three are the earlier message and two accepted ones; the refused send stored nothing.
    EXPECT_EQ(Count("ZAVIO_MSGBOX", "Sender=0"), 3);
}

// Runs the whole suite per engine, which the trigger test depends on to cover both of its
// branches.
INSTANTIATE_TEST_SUITE_P(Engines, UserActionsTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin

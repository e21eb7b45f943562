// Member messages: the closed page and the registration prompt, the boxes and their paging, one
// message and who may read it, deleting with the counters kept right, and sending.
#include <gtest/gtest.h>

#include "satellite_site.hpp"
#include "zv/front/msgbox.hpp"
#include "zv/platform/clock.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::Occurrences;
using testing::RequestBuilder;
using testing::RunSatellite;

// Sends whole requests to the member message page and checks the page's XML, the delivered body,
// the member's memory and the database. SetUp opens the function and adds three members and a
// visitor. AddMessage writes a message together with the counters it moves, Get and Post run one
// request as the given member, and Value and Counter then read the database through a page of
// their own. A message is one row shared by sender and receiver, so row and counters have to
// change together.
constexpr int32_t kAlice = 20001;
constexpr int32_t kBob = 20002;
constexpr int32_t kCarol = 20003;

class MsgboxTest : public ::testing::TestWithParam<platform::db::Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_);
        site_.Setting("IsMsgbox", "1");
        site_.Setting("MsgboxTitle", "短信箱");
        testing::AddMember(site_, kAlice, "阿丽");
        testing::AddMember(site_, kBob, "Bob");
        testing::AddMember(site_, kCarol, "Carol");
        // The last argument sets this user apart from the members above: 20009 has a row, yet is
        // refused both as a sender and as a target.
        testing::AddMember(site_, 20009, "visitor", 100);
    }

    testing::SatelliteOutcome Get(const std::string& query, int32_t member) {
        // Member 0 stands for a guest in the tests below.
        return RunSatellite<IMsgbox>(site_, RequestBuilder("/msgbox.asp?" + query).Build(),
                                     "/msgbox.asp", "ZVFront.IMsgbox", member);
    }
    testing::SatelliteOutcome Post(const std::string& query, const std::string& body,
                                   int32_t member) {
        return RunSatellite<IMsgbox>(
            site_, RequestBuilder("/msgbox.asp?" + query).Method("POST").Body(body).Build(),
            "/msgbox.asp", "ZVFront.IMsgbox", member);
    }
    // A message as the send page stores it, with the counters it moves.
    int32_t AddMessage(int32_t from, int32_t to, const std::string& title, int32_t status = 0) {
        // The stamp is 04:30 UTC on 29 February 2024 and the detail page shows it as 12:30, so
        // times appear eight hours ahead of UTC. The title is pasted in and must not contain a
        // quote.
        site_.Sql(
            "INSERT INTO ZAVIO_MSGBOX "
            "(Sender,SenderName,Sendto,SendtoName,Title,Content,Status,Intime) VALUES (" +
            std::to_string(from) + ",'" + (from == 0 ? "站长" : "s") + "'," + std::to_string(to) +
            ",'r','" + title + "','正文'," + std::to_string(status) + ",1709181000)");
        // Sender 0 marks a system message, which belongs to no member and moves no counter.
        if (from != 0) {
            site_.Sql("UPDATE ZAVIO_USER SET MsgSend=MsgSend+1 WHERE UserId=" +
                      std::to_string(from));
            // Status 0 is unread and raises both counts of the receiver; a message added with
            // status 1 raises MsgRecv alone.
            site_.Sql("UPDATE ZAVIO_USER SET MsgRecv=MsgRecv+1" +
                      std::string(status == 0 ? ",MsgNew=MsgNew+1" : "") +
                      " WHERE UserId=" + std::to_string(to));
        }
        // The highest id is that of the row just inserted, as ids grow and nothing else inserts in
        // between.
        return shared::ToLng(Variant(Value("SELECT MAX(SeqId) FROM ZAVIO_MSGBOX")));
    }
    std::string Value(const std::string& sql) {
        auto page = site_.Open(RequestBuilder("/x.asp").Build(), "/x.asp", false);
        // Copied to a string before the page ends, because the record set comes from that page's
        // kernel.
        std::string v = shared::ToStr(page.kernel->Execute(sql)->Field(0));
        page.End();
        return v;
    }
    std::string Counter(int32_t user, const char* column) {
        return Value(std::string("SELECT ") + column +
                     " FROM ZAVIO_USER WHERE UserId=" + std::to_string(user));
    }

    FrontSite site_{GetParam()};
    testing::FixedClock clock_;
};

TEST_P(MsgboxTest, ClosedPageAndGuestsSeeNoBox) {
    const auto guest = Get("Handle=View&Category=0", 0);
    EXPECT_NE(guest.xml.find("只有注册用户才能使用短信功能"), std::string::npos);
    EXPECT_NE(guest.xml.find("register.asp"), std::string::npos);
    EXPECT_EQ(guest.xml.find("[收件箱]"), std::string::npos);
    // Only the two links of the prompt carry the way back to this page.
    const std::string body = guest.response.body;
    // Cuts the address out of the markup, from the page's name to the closing quote. If the link
    // is missing the result is empty, and the checks that want a Referer fail.
    const auto link = [&](std::string_view page) {
        const std::size_t at = body.find(page);
        return at == std::string::npos ? std::string() : body.substr(at, body.find('"', at) - at);
    };
    EXPECT_NE(link("/register.asp").find("Referer=%2Fmsgbox%2Easp"), std::string::npos) << body;
    EXPECT_NE(link("/login.asp").find("Referer="), std::string::npos) << body;
    EXPECT_EQ(link("/console.asp").find("Referer="), std::string::npos) << body;
    // Title, text and target are all valid here, so the refusal can come just from who is sending,
    // and no row may be left behind.
    const auto visitor = Post("Handle=Send&UserId=20002", "Title=a&Content=b", 20009);
    EXPECT_NE(visitor.xml.find("只有注册用户才能使用短信功能"), std::string::npos);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MSGBOX"), "0");

    site_.Setting("IsMsgbox", "0");
    // Closing the function goes before the question who is asking: the guest also gets the closed
    // notice and not the registration prompt.
    for (int32_t member : {0, kAlice}) {
        const auto closed = Get("Handle=View", member);
        EXPECT_NE(closed.xml.find("该功能已被站长关闭"), std::string::npos);
        EXPECT_EQ(closed.xml.find("只有注册用户"), std::string::npos);
        EXPECT_NE(closed.xml.find("返回控制台"), std::string::npos);
        // The XML is looked at before placeholders are filled, so the link home is still in its
        // raw form.
        EXPECT_NE(closed.xml.find("$(BackHome,1,"), std::string::npos);
    }
}

TEST_P(MsgboxTest, OverviewShowsTheCountersAndTheSystemCount) {
    AddMessage(kBob, kAlice, "one");
    AddMessage(0, 0, "notice");
    const auto page = Get("", kAlice);
    // One unread message makes both of Alice's counters 1.
    EXPECT_NE(page.xml.find("收件箱(1/1)"), std::string::npos);
    EXPECT_NE(page.xml.find("发件箱(0)"), std::string::npos);
    // No shared entry has been set yet, and the number agrees with the one system row in the
    // table.
    EXPECT_NE(page.xml.find("系统消息(1)"), std::string::npos);
    // The console keeps the number of system messages in the Application store.
    site_.SetEntry("Zavio.MsgCount", Variant(int32_t{7}));
    EXPECT_NE(Get("", kAlice).xml.find("系统消息(7)"), std::string::npos);
}

struct BoxCase {
    std::string query;
    std::string heading;
    std::string title;  // the one message expected in the list
};

TEST_P(MsgboxTest, EachBoxListsItsOwnMessages) {
    AddMessage(kBob, kAlice, "to-alice");
    AddMessage(kAlice, kBob, "from-alice");
    AddMessage(kBob, kCarol, "to-carol");
    AddMessage(0, 0, "system");
    // The handle is accepted in any of these spellings. A category that is no number counts as 0,
    // the inbox, while 7 and -3 both lead to the system messages.
    const std::vector<BoxCase> cases = {
        {"Handle=View&Category=0", "[收件箱]", "to-alice"},
        {"Handle=VIEW&Category=1", "[发件箱]", "from-alice"},
        {"Handle=view&Category=abc", "[收件箱]", "to-alice"},
        {"Handle=View&Category=7", "[系统消息]", "system"},
        {"Handle=View&Category=-3", "[系统消息]", "system"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.query);
        const auto page = Get(c.query, kAlice);
        EXPECT_NE(page.xml.find(c.heading), std::string::npos);
        EXPECT_NE(page.xml.find("1." + c.title), std::string::npos);
        EXPECT_EQ(Occurrences(page.xml, "Handle=Detail"), 1);
        EXPECT_EQ(page.xml.find("to-carol"), std::string::npos);
        // The listed message has a delete link in a member's own boxes; system messages offer
        // none.
        EXPECT_EQ(Occurrences(page.xml, "Handle=Remove"), c.heading == "[系统消息]" ? 0 : 1);
    }
    // Carol has received a message but sent none, so her outbox is empty.
    EXPECT_NE(Get("Handle=View&Category=1", kCarol).xml.find("尚无任何消息"), std::string::npos);
}

TEST_P(MsgboxTest, SecondPageNumbersElevenToTwenty) {
    for (int i = 1; i <= 25; ++i) AddMessage(kBob, kAlice, "m" + std::to_string(i));
    // Pages hold ten messages, so the first takes m25 down to m16 and this one begins with m15.
    const auto page = Get("Handle=View&Category=0&Page=2", kAlice);
    // Newest first: the second page holds the 15th to the 6th message, numbered 11 to 20.
    EXPECT_NE(page.xml.find("11.m15"), std::string::npos);
    EXPECT_NE(page.xml.find("20.m6"), std::string::npos);
    // The numbers just outside the page, 10 and 21, guard both of its edges.
    EXPECT_EQ(page.xml.find("10."), std::string::npos);
    EXPECT_EQ(page.xml.find("21."), std::string::npos);
    EXPECT_EQ(Occurrences(page.xml, "Handle=Detail"), 10);
}

TEST_P(MsgboxTest, OnlyTheTwoMembersOpenAPrivateMessage) {
    const int32_t id = AddMessage(kBob, kAlice, "private");
    const std::string query = "Handle=Detail&SeqId=" + std::to_string(id);
    // A stranger gets the same answer as for a message that does not exist, and so learns nothing
    // about it.
    EXPECT_NE(Get(query, kCarol).xml.find("找不到您要查看的消息"), std::string::npos);
    EXPECT_EQ(Get(query, kCarol).xml.find("private"), std::string::npos);
    // The address names no box. Heading and return link follow from the member being the sender
    // here, not the receiver.
    const auto sent = Get(query, kBob);
    EXPECT_NE(sent.xml.find("[发件箱]"), std::string::npos);
    EXPECT_NE(sent.xml.find("返回发件箱"), std::string::npos);
    // The sender's look does not read the message.
    EXPECT_EQ(Counter(kAlice, "MsgNew"), "1");
    // No such row, negative, too large for 32 bits and not a number: all end in the not-found
    // text.
    for (const char* seq : {"99999", "-1", "99999999999", "x"}) {
        EXPECT_NE(
            Get(std::string("Handle=Detail&SeqId=") + seq, kAlice).xml.find("找不到您要查看的消息"),
            std::string::npos);
    }
}

TEST_P(MsgboxTest, ReadingTwiceCountsTheMessageReadOnce) {
    const int32_t id = AddMessage(kBob, kAlice, "hello");
    const std::string query = "Handle=Detail&SeqId=" + std::to_string(id);
    const auto first = Get(query, kAlice);
    EXPECT_NE(first.xml.find("[收件箱]"), std::string::npos);
    EXPECT_NE(first.xml.find("标题：hello"), std::string::npos);
    EXPECT_NE(first.xml.find("时间：2024-02-29 12:30:00"), std::string::npos);
    EXPECT_NE(first.xml.find("删除消息"), std::string::npos);
    // The count in the member's memory goes down in the same request as the one in the database.
    EXPECT_EQ(shared::ToLng(first.memory->Content("MsgNew")), 0);
    EXPECT_EQ(Counter(kAlice, "MsgNew"), "0");
    // By now the status is 1, so the second look must leave the counter alone; otherwise it would
    // fall to -1.
    Get(query, kAlice);
    EXPECT_EQ(Counter(kAlice, "MsgNew"), "0");
    EXPECT_EQ(Value("SELECT Status FROM ZAVIO_MSGBOX WHERE SeqId=" + std::to_string(id)), "1");
}

TEST_P(MsgboxTest, SystemMessageOpensForEveryMemberWithoutDelete) {
    const int32_t id = AddMessage(0, 0, "notice");
    // Neither member is named in the row; a system message is open to both.
    for (int32_t member : {kAlice, kCarol}) {
        const auto page = Get("Handle=Detail&SeqId=" + std::to_string(id), member);
        EXPECT_NE(page.xml.find("[系统消息]"), std::string::npos);
        EXPECT_EQ(page.xml.find("删除消息"), std::string::npos);
        EXPECT_NE(page.xml.find("返回系统消息"), std::string::npos);
    }
    // The confirmation is exact, so the refusal comes from the message itself, and its row must
    // survive.
    EXPECT_NE(Get("Handle=Remove&Accept=YES&SeqId=" + std::to_string(id), kAlice)
                  .xml.find("找不到您要删除的消息"),
              std::string::npos);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MSGBOX"), "1");
}

TEST_P(MsgboxTest, DeletionAsksForAnExactYes) {
    const int32_t id = AddMessage(kBob, kAlice, "x");
    // A missing answer and one in lower case both bring up the question again. Unlike the handle,
    // this value is compared with its case.
    for (const char* accept : {"", "&Accept=yes"}) {
        const auto page =
            Get("Handle=Remove" + std::string(accept) + "&SeqId=" + std::to_string(id), kAlice);
        EXPECT_NE(page.xml.find("您确定要删除该消息么？"), std::string::npos);
        // The question's own link carries the exact answer, which is the way a member gets past
        // it.
        EXPECT_NE(page.xml.find("Accept=YES"), std::string::npos);
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MSGBOX"), "1");
    // A third member can neither confirm nor delete it.
    EXPECT_NE(Get("Handle=Remove&Accept=YES&SeqId=" + std::to_string(id), kCarol)
                  .xml.find("找不到您要删除的消息"),
              std::string::npos);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MSGBOX"), "1");
}

TEST_P(MsgboxTest, DeletingKeepsBothMembersCountersRight) {
    // After both inserts Alice has received two, one of them unread, and Bob has sent two.
    const int32_t unread = AddMessage(kBob, kAlice, "unread");
    const int32_t read = AddMessage(kBob, kAlice, "read", 1);
    // The receiver deletes the unread one: its unread and received counts both go down.
    const auto page = Get("Handle=Remove&Accept=YES&SeqId=" + std::to_string(unread), kAlice);
    EXPECT_NE(page.xml.find("消息删除成功"), std::string::npos);
    EXPECT_NE(page.xml.find("返回收件箱"), std::string::npos);
    EXPECT_EQ(Counter(kAlice, "MsgRecv"), "1");
    EXPECT_EQ(Counter(kAlice, "MsgNew"), "0");
    // Bob takes no part in this request, yet his sent count falls from 2 to 1, because the row he
    // shared with Alice is gone.
    EXPECT_EQ(Counter(kBob, "MsgSend"), "1");
    EXPECT_EQ(shared::ToLng(page.memory->Content("MsgRecv")), 1);
    EXPECT_EQ(shared::ToLng(page.memory->Content("MsgNew")), 0);
    // Alice sent nothing, so her memory may either lack this value or hold 0; both are accepted.
    EXPECT_TRUE(page.memory->Content("MsgSend").IsEmpty() ||
                shared::ToLng(page.memory->Content("MsgSend")) == 0);

    // The sender deletes the other one: the sender's own sent count changes in the memory, the
    // received count stays the sender's own.
    const auto sender = Get("Handle=Remove&Accept=YES&SeqId=" + std::to_string(read), kBob);
    EXPECT_NE(sender.xml.find("返回发件箱"), std::string::npos);
    EXPECT_EQ(shared::ToLng(sender.memory->Content("MsgSend")), 0);
    EXPECT_EQ(shared::ToLng(sender.memory->Content("MsgRecv")), 0);
    EXPECT_EQ(Counter(kBob, "MsgSend"), "0");
    EXPECT_EQ(Counter(kAlice, "MsgRecv"), "0");
    EXPECT_EQ(Counter(kAlice, "MsgNew"), "0");
    // Deleting by either side removes the message for both, and no copy stays in the other's box.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MSGBOX"), "0");
}

TEST_P(MsgboxTest, SendingRefusesUnknownTargetsAndOneself) {
    EXPECT_NE(
        Get("Handle=Send&UserId=" + std::to_string(kAlice), kAlice).xml.find("不能给自己发送信息"),
        std::string::npos);
    // Posting straight to the page, without the form, must meet the same refusal as opening the
    // form.
    EXPECT_NE(Post("Handle=Send&UserId=" + std::to_string(kAlice), "Title=a&Content=b", kAlice)
                  .xml.find("不能给自己发送信息"),
              std::string::npos);
    // A user who is no full member, an unknown id and a text that is no number get one answer, and
    // no form is offered.
    for (const char* target : {"20009", "424242", "abc"}) {
        const auto page = Get(std::string("Handle=Send&UserId=") + target, kAlice);
        EXPECT_NE(page.xml.find("找不到您要发送短信的目标用户"), std::string::npos);
        EXPECT_EQ(page.xml.find("<form"), std::string::npos);
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MSGBOX"), "0");
    const auto form = Get("Handle=Send&UserId=20002&Refer=%2Fstaple.asp%3FStapleId%3D3", kAlice);
    EXPECT_NE(form.xml.find("<form"), std::string::npos);
    // The return address is decoded on arrival and encoded anew for the form, this time with the
    // dot as "%2E".
    EXPECT_NE(form.xml.find("Refer=%2Fstaple%2Easp%3FStapleId%3D3"), std::string::npos) << form.xml;
    EXPECT_NE(form.xml.find("快速返回"), std::string::npos);
}

TEST_P(MsgboxTest, SendingRefusesEmptyTextsAndLongBodies) {
    const std::string query = "Handle=Send&UserId=" + std::to_string(kBob);
    // The two plus signs decode to blanks, so a title of blanks alone counts as empty. The form
    // comes back with the message, so the member can try again.
    const auto blank = Post(query, "Title=++&Content=b", kAlice);
    EXPECT_NE(blank.xml.find("请输入标题"), std::string::npos);
    EXPECT_NE(blank.xml.find("<form"), std::string::npos);
    EXPECT_NE(Post(query, "Title=t&Content=", kAlice).xml.find("请输入内容"), std::string::npos);
    // The text by itself is 5200 bytes long and so passes the limit of 5120 for the request.
    const auto big = Post(query, "Title=t&Content=" + std::string(5200, 'x'), kAlice);
    EXPECT_NE(big.xml.find("超过最大数据请求长度：5120"), std::string::npos);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MSGBOX"), "0");
}

TEST_P(MsgboxTest, SentMessageIsStoredCountedAndShownAsTyped) {
    // A quote, markup and a placeholder of the page, as a member may type them.
    const auto sent =
        Post("Handle=Send&UserId=" + std::to_string(kBob),
             "Title=%3Cb%3EO%27Neil+%24%28MEMID%29&Content=%E4%BD%A0%E5%A5%BD", kAlice);
    EXPECT_NE(sent.xml.find("短信发送成功"), std::string::npos);
    EXPECT_EQ(sent.xml.find("<form"), std::string::npos);
    EXPECT_EQ(shared::ToLng(sent.memory->Content("MsgSend")), 1);
    // Compares the decoded title as stored: the quote does not break the insert, and markup and
    // placeholder go in unchanged, so making them harmless is left to the time of display.
    EXPECT_EQ(Value("SELECT Title FROM ZAVIO_MSGBOX"), "<b>O'Neil $(MEMID)");
    EXPECT_EQ(Value("SELECT Content FROM ZAVIO_MSGBOX"), "你好");
    // The sender's name is written into the message's own row.
    EXPECT_EQ(Value("SELECT SenderName FROM ZAVIO_MSGBOX"), "阿丽");
    EXPECT_EQ(Counter(kAlice, "MsgSend"), "1");
    EXPECT_EQ(Counter(kBob, "MsgRecv"), "1");
    EXPECT_EQ(Counter(kBob, "MsgNew"), "1");

    const std::string id = Value("SELECT SeqId FROM ZAVIO_MSGBOX");
    const auto read = Get("Handle=Detail&SeqId=" + id, kBob);
    // Taken from the delivered response and not from the XML, because placeholders are filled on
    // the way there.
    const std::string body = read.response.body;
    EXPECT_NE(body.find("&lt;b&gt;O'Neil"), std::string::npos) << body;
    EXPECT_EQ(body.find("<b>O"), std::string::npos);
    // The placeholder stays text: the reader's memory id does not take its place.
    EXPECT_EQ(body.find("O'Neil " + read.memory->MemoryId()), std::string::npos);
    // The comparison ends at the dollar sign, so it does not depend on what follows it in the
    // page.
    EXPECT_NE(body.find("O'Neil $"), std::string::npos);
}

// Runs the tests above once for each engine that AllEngines returns.
INSTANTIATE_TEST_SUITE_P(Engines, MsgboxTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::front

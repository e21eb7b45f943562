// The satellite pages over the real server on loopback: messages between two logged-in members,
// a guest's order, a member's publication as a multipart post, and the click counter; on both
// database engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "images.hpp"
#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using testing::HttpClient;
constexpr const char* kBoundary = "----zvsat";

class SatellitePagesTest : public testing::OnEachEngine<testing::LoopbackSiteTest> {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        StartServer(init);
    }

    // A member logged in as the login page does it: the row copied into a visitor memory file
    // kept for this client's address. Gives the memory id.
    std::string LogIn(int32_t user_id, const std::string& nick) {
        Sql("INSERT INTO ZAVIO_USER (UserId,Nick,Status) VALUES (" + std::to_string(user_id) +
            ",'" + nick + "',9999)");
        const std::string seq =
            Value("SELECT SeqId FROM ZAVIO_USER WHERE UserId=" + std::to_string(user_id));
        std::string id = "SATMEMBER" + std::to_string(user_id);
        id += std::string(24 - id.size(), '0');
        std::ofstream(root_ / "memory" / (id + ".mem"))
            << "0;127.0.0.1;seqid=" << seq << ";userid=" << user_id << ";nick=" << nick
            << ";status=9999;msgnew=0;msgrecv=0;msgsend=0";
        return id;
    }

    std::optional<testing::ClientResponse> Send(const std::string& method,
                                                const std::string& target,
                                                const std::string& type = {},
                                                const std::string& body = {}) {
        HttpClient c(server_->Port());
        if (!c.Connected()) return std::nullopt;
        std::string extra = "Accept: application/vnd.wap.xhtml+xml\r\n";
        if (!type.empty()) extra += "Content-Type: " + type + "\r\n";
        if (!c.Send(HttpClient::Request(method, target, extra, body))) return std::nullopt;
        return c.Read();
    }

    // The answer is a well-formed page with no placeholder left in it.
    static void ExpectPage(const std::optional<testing::ClientResponse>& r) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        platform::xml::Document page;
        EXPECT_TRUE(page.LoadXml(r->body)) << page.ParseErrorReason() << "\n" << r->body;
        EXPECT_EQ(r->body.find("$("), std::string::npos) << r->body;
    }

    std::filesystem::path root_ = tmp_ / "site";
};

TEST_P(SatellitePagesTest, MembersSendAndReadMessages) {
    const std::string alice = LogIn(50001, "alice");
    const std::string bob = LogIn(50002, "bob");
    const auto sent = Send("POST", "/msgbox.asp?Handle=Send&UserId=50002&MEMID=" + alice,
                           "application/x-www-form-urlencoded",
                           "Title=%3Chi%3E%24%28MEMID%29&Content=%E4%BD%A0%E5%A5%BD");
    ExpectPage(sent);
    EXPECT_NE(sent->body.find("短信发送成功"), std::string::npos) << sent->body;

    const auto inbox = Send("GET", "/msgbox.asp?Handle=View&Category=0&MEMID=" + bob);
    ExpectPage(inbox);
    EXPECT_NE(inbox->body.find("1.&lt;hi&gt;"), std::string::npos) << inbox->body;
    EXPECT_EQ(inbox->body.find("<hi>"), std::string::npos);
    // A placeholder typed into the title stays text (the page check above finds no "$(" left).
    EXPECT_EQ(inbox->body.find("&gt;" + bob), std::string::npos);
    // Every link of the page carries the member's memory id.
    EXPECT_NE(inbox->body.find("MEMID=" + bob), std::string::npos);

    const auto guest = Send("GET", "/msgbox.asp");
    ExpectPage(guest);
    EXPECT_NE(guest->body.find("只有注册用户才能使用短信功能"), std::string::npos);
}

TEST_P(SatellitePagesTest, GuestOrdersAProduct) {
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Trade,RemarkType,Mark) VALUES ('商城',1,1,'1')");
    Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Price,Examine,Intime) VALUES "
        "(1,'手机','1元',1,1709000000)");
    const auto form = Send("GET", "/trade.asp?StapleId=1&ContentId=1");
    ExpectPage(form);
    EXPECT_NE(form->body.find("欢迎订购[手机]"), std::string::npos) << form->body;
    const auto done =
        Send("POST", "/trade.asp?StapleId=1&ContentId=1", "application/x-www-form-urlencoded",
             "Name=Li&Phone=1&Address=x&ZipCode=100000");
    ExpectPage(done);
    EXPECT_NE(done->body.find("您已成功订购了[手机]"), std::string::npos) << done->body;
    EXPECT_EQ(Value("SELECT Zipcode FROM ZAVIO_TRADE"), "100000");
    // Within the site's interval the next order from this address is refused.
    const auto again = Send("POST", "/trade.asp?StapleId=1&ContentId=1",
                            "application/x-www-form-urlencoded", "Name=Li");
    ExpectPage(again);
    EXPECT_NE(again->body.find("请不要频繁订购产品1"), std::string::npos);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_TRADE"), "1");
}

TEST_P(SatellitePagesTest, MemberPublishesWithAPicture) {
    const std::string writer = LogIn(50003, "writer");
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Category,Publish,Examine,Mark) VALUES ('投稿',0,1,1,'1')");
    const std::string picture = zv::testing::MakePicture("GIF", 300, 300);
    std::string body;
    const auto field = [&](const std::string& name, const std::string& value) {
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
                name + "\"\r\n\r\n" + value + "\r\n";
    };
    field("Title", "我的图");
    field("Content", "看看");
    body += std::string("--") + kBoundary +
            "\r\nContent-Disposition: form-data; name=\"Matter\"; "
            "filename=\"pic.gif\"\r\nContent-Type: image/gif\r\n\r\n" +
            picture + "\r\n--" + kBoundary + "--\r\n";
    const auto r = Send("POST", "/upload.asp?StapleId=1&MEMID=" + writer,
                        std::string("multipart/form-data; boundary=") + kBoundary, body);
    ExpectPage(r);
    EXPECT_NE(r->body.find("内容发布成功，请等待站长审核"), std::string::npos) << r->body;
    EXPECT_EQ(Value("SELECT Title FROM ZAVIO_CONTENT"), "我的图");
    EXPECT_EQ(Value("SELECT Examine FROM ZAVIO_CONTENT"), "0");
    const std::string mark = Value("SELECT Mark FROM ZAVIO_MATTER");
    EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT"), mark);
    // The stored picture is fitted into the site's box of 176 x 208.
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER"), "176");
    bool found = false;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(root_ / "images/image")) {
        if (entry.is_regular_file() && entry.path().extension() == ".gif") found = true;
    }
    EXPECT_TRUE(found);
    // Not yet reviewed: the content page does not show it.
    const std::string id = Value("SELECT SeqId FROM ZAVIO_CONTENT");
    EXPECT_EQ(Send("GET", "/content.asp?StapleId=1&ContentId=" + id)->body.find("看看"),
              std::string::npos);
}

// A post bigger than the publishing page reads is not read at all: the member gets the page's own
// size message in the handset's markup, even beyond the server's largest body, rather than a bare
// 413 or a server waiting for megabytes it will throw away.
TEST_P(SatellitePagesTest, APublicationTooLargeGetsThePagesOwnMessage) {
    const std::string writer = LogIn(50004, "big");
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Category,Publish,Mark) VALUES ('投稿',0,1,'1')");
    const std::string start =
        std::string("--") + kBoundary +
        "\r\nContent-Disposition: form-data; name=\"Matter\"; filename=\"a.gif\"\r\n\r\n" +
        std::string(64 * 1024, 'x');
    const struct {
        uint64_t declared;
        const char* accept;
    } cases[] = {{5242881, "text/vnd.wap.wml"},
                 {uint64_t{40} * 1024 * 1024, "application/vnd.wap.xhtml+xml"}};
    for (const auto& c : cases) {
        HttpClient client(server_->Port());
        ASSERT_TRUE(client.Connected());
        const std::string head = "POST /upload.asp?StapleId=1&MEMID=" + writer +
                                 " HTTP/1.1\r\nHost: a\r\nAccept: " + c.accept +
                                 "\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
                                 "\r\nContent-Length: " + std::to_string(c.declared) + "\r\n\r\n";
        // Only the start of the body is sent: the answer must not wait for the rest.
        ASSERT_TRUE(client.Send(head + start)) << c.declared;
        const auto r = client.Read();
        ASSERT_TRUE(r) << c.declared;
        EXPECT_EQ(r->status, 200) << c.declared;
        EXPECT_NE(r->Header("Content-Type").find(c.accept), std::string::npos) << c.declared;
        platform::xml::Document page;
        EXPECT_TRUE(page.LoadXml(r->body)) << page.ParseErrorReason() << "\n" << r->body;
        EXPECT_NE(r->body.find("超过最大数据请求长度：5242880"), std::string::npos)
            << c.declared << "\n"
            << r->body;
        EXPECT_EQ(r->Header("Connection"), "close") << c.declared;
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_CONTENT"), "0");
}

// A NUL typed into a field is dropped, and the order is stored, not lost to a broken statement.
TEST_P(SatellitePagesTest, ANulTypedIntoAFieldIsDroppedAndTheOrderKept) {
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Trade,RemarkType,Mark) VALUES ('商城',1,1,'1')");
    Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Price,Examine,Intime) VALUES "
        "(1,'手机','1元',1,1709000000)");
    const auto done =
        Send("POST", "/trade.asp?StapleId=1&ContentId=1", "application/x-www-form-urlencoded",
             "Name=Li%00Lei&Phone=1&Address=x%00y&ZipCode=100000");
    ExpectPage(done);
    EXPECT_NE(done->body.find("您已成功订购了[手机]"), std::string::npos) << done->body;
    EXPECT_EQ(Value("SELECT Name FROM ZAVIO_TRADE"), "LiLei");
    EXPECT_EQ(Value("SELECT Address FROM ZAVIO_TRADE"), "xy");
}

TEST_P(SatellitePagesTest, ClickCounterLeadsOnlyToTheAdvertisedAddress) {
    Sql("INSERT INTO ZAVIO_ADS (Category,Title,Content) VALUES "
        "(0,'ad','http://shop.example/p?a=1')");
    Sql("INSERT INTO ZAVIO_ADS (Category,Title,Content) VALUES (1,'','a <a "
        "href=\"http://one.example/\">1</a> b')");
    struct Case {
        std::string query;
        std::string location;
    };
    const std::vector<Case> cases = {
        {"id=1&URL=http%3A%2F%2Fshop.example%2Fp%3Fa%3D1", "http://shop.example/p?a=1"},
        {"id=1&URL=http%3A%2F%2Fevil.example%2F", "http://shop.example/p?a=1"},
        {"id=2&URL=http%3A%2F%2Fone.example%2F", "http://one.example/"},
        {"id=2&URL=http%3A%2F%2Fevil.example%2F", "http://one.example/"},
        {"id=9&URL=http%3A%2F%2Fevil.example%2F", "/index.asp"},
        {"URL=http%3A%2F%2Fevil.example%2F", "/index.asp"},
        {"id=abc&URL=http%3A%2F%2Fevil.example%2F", "/index.asp"},
        {"id=99999999999&URL=x", "/index.asp"},
    };
    for (const Case& c : cases) {
        const auto r = Send("GET", "/ads.asp?" + c.query);
        ASSERT_TRUE(r) << c.query;
        EXPECT_EQ(r->status, 302) << c.query;
        EXPECT_EQ(r->Header("Location"), c.location) << c.query;
    }
    EXPECT_EQ(Value("SELECT Hit FROM ZAVIO_ADS WHERE SeqId=1"), "2");
    EXPECT_EQ(Value("SELECT Hit FROM ZAVIO_ADS WHERE SeqId=2"), "2");
}

ZV_ON_EACH_ENGINE(SatellitePagesTest);

}  // namespace
}  // namespace zv::server

// The console over the real server on loopback, as a browser goes through it on one connection:
// the login page, a refused and an accepted login, the frameset and its frames, the logout; on both
// database engines.
#include <gtest/gtest.h>

#include "server_fixture.hpp"
#include "zv/platform/codepage.hpp"

namespace zv::server {
namespace {

using testing::HttpClient;

// Plays the browser: one connection is kept open and the latest MEMID cookie is carried from
// answer to request, so the order of the calls in a test is the order of one visitor's steps.
class ConsoleLoopbackTest : public testing::OnEachEngine<testing::LoopbackSiteTest> {
protected:
    // The server has to be running before its port can be asked for, and the client connects at
    // once.
    void SetUp() override {
        InitOptions init;
        init.root = tmp_ / "site";
        init.admin_password = "loopback";
        StartServer(init);
        client_ = std::make_unique<HttpClient>(server_->Port());
        ASSERT_TRUE(client_->Connected());
    }

    // One request on the kept connection, with the browser's cookie; the answer's cookie kept.
    testing::ClientResponse Send(const std::string& method, const std::string& target,
                                 const std::string& body = {}) {
        std::string extra;
        if (!memid_.empty()) extra += "Cookie: MEMID=" + memid_ + "\r\n";
        // The console answers a POST that has neither Origin nor Referer with 403, so each form
        // post names the site as its origin.
        if (method == "POST") {
            extra +=
                "Origin: http://127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
        }
        EXPECT_TRUE(client_->Send(HttpClient::Request(method, target, extra, body)));
        std::optional<testing::ClientResponse> r = client_->Read();
        // The method returns a value and so cannot use ASSERT. It records the failure and returns
        // an empty response, whose status then fails the caller's checks as well.
        if (!r) {
            ADD_FAILURE() << "no answer to " << target;
            return {};
        }
        const std::string cookie = r->Header("Set-Cookie");
        // For "MEMID=abc; Path=/" the semicolon stands at 9, so 9 - 6 = 3 characters are taken:
        // "abc". Without a semicolon the length is huge and substr stops at the end of the text.
        // An answer that sets no MEMID leaves the stored id as it was.
        if (cookie.rfind("MEMID=", 0) == 0) memid_ = cookie.substr(6, cookie.find(';') - 6);
        // Pages travel in code page 936; after this step their text can be compared with the UTF-8
        // literals of the tests.
        r->body = platform::FromCodePage(r->body, 936);
        return *r;
    }

    // Held by pointer so that a test can replace the connection and keep the cookie.
    std::unique_ptr<HttpClient> client_;
    std::string memid_;
};

TEST_P(ConsoleLoopbackTest, LogInUseTheFramesetAndLogOut) {
    const auto form = Send("GET", "/admin_login.asp");
    EXPECT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("name=\"Password\""), std::string::npos);

    const auto refused = Send("POST", "/admin_login.asp", "Name=admin&Password=nope");
    EXPECT_EQ(refused.status, 200);
    EXPECT_NE(refused.body.find("MsgBox.show(MSG_WARNING, \"帐号或密码错误\");"),
              std::string::npos);
    // The id held before the accepted login. The login must replace it, which is checked below.
    const std::string visitor = memid_;

    const auto in = Send("POST", "/admin_login.asp", "Name=admin&Password=loopback");
    EXPECT_EQ(in.status, 302);
    EXPECT_EQ(in.Header("Location"), "/admin.asp");
    EXPECT_NE(memid_, visitor);

    const auto frameset = Send("GET", "/admin.asp");
    EXPECT_EQ(frameset.status, 200);
    EXPECT_NE(frameset.body.find("<frame src=\"/admin.asp?Handle=Head\""), std::string::npos)
        << frameset.body;
    for (const char* frame :
         {"/admin.asp?Handle=Head", "/admin.asp?Handle=Left", "/admin.asp?Handle=Foot",
          "/admin_base.asp?option=0", "/admin.asp?Handle=About"}) {
        EXPECT_EQ(Send("GET", frame).status, 200) << frame;
    }
    EXPECT_NE(Send("GET", "/admin.asp?Handle=Head").body.find("admin，您好！"), std::string::npos);

    EXPECT_EQ(Send("GET", "/admin_logout.asp").Header("Location"), "/admin_login.asp");
    const auto after = Send("GET", "/admin.asp");
    EXPECT_EQ(after.status, 302);
    EXPECT_EQ(after.Header("Location"), "/admin_login.asp");
}

// The section page reads a creation form of up to 1 MiB with its pictures: one byte more is
// answered with the page's own message, not refused by the server.
TEST_P(ConsoleLoopbackTest, TheSectionPageTakesABodyOfOneMebibyteAndAnswersOneByteMore) {
    ASSERT_EQ(Send("POST", "/admin_login.asp", "Name=admin&Password=loopback").status, 302);
    const std::string boundary = "----zvloopback";
    // Fills the second field so that the whole body, not the field, has the wanted length. Head
    // and tail take 136 and 22 bytes, so 1048576 leaves 1048418 for the filler. A total under 158
    // would wrap the unsigned subtraction.
    const auto body_of = [&](std::size_t total) {
        const std::string head =
            "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"Title\"\r\n\r\nloop\r\n--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"Pad\"\r\n\r\n";
        const std::string tail = "\r\n--" + boundary + "--\r\n";
        return head + std::string(total - head.size() - tail.size(), 'x') + tail;
    };
    // Send would label the body as a urlencoded form, so the multipart request is built here. The
    // answer's cookie is not taken over, and memid_ remains the id of the login.
    const auto post = [&](const std::string& body) {
        const std::string extra = "Cookie: MEMID=" + memid_ +
                                  "\r\nOrigin: http://127.0.0.1\r\n"
                                  "Content-Type: multipart/form-data; boundary=" +
                                  boundary + "\r\n";
        EXPECT_TRUE(client_->Send(HttpClient::Request(
            "POST", "/admin_staple.asp?Handle=add&Type=0&Option=1", extra, body)));
        std::optional<testing::ClientResponse> r = client_->Read();
        EXPECT_TRUE(r);
        if (r) r->body = platform::FromCodePage(r->body, 936);
        return r.value_or(testing::ClientResponse{});
    };
    // 1048577 is 1024 * 1024 + 1. The status is 200 because the page itself answers, with a
    // message that names the limit.
    const auto over = post(body_of(1048577));
    EXPECT_EQ(over.status, 200);
    EXPECT_NE(over.body.find("MsgBox.show(MSG_WARNING, \"超过最大数据请求长度：1048576\");"),
              std::string::npos)
        << over.body;
    // The server does not read the rest of a body it left unread: it ends that connection.
    client_ = std::make_unique<HttpClient>(server_->Port());
    // The login lives in the cookie and not in the connection, so the next post needs no second
    // login.
    ASSERT_TRUE(client_->Connected());
    const auto exact = post(body_of(1048576));
    EXPECT_EQ(exact.status, 200);
    EXPECT_NE(exact.body.find("MsgBox.show(MSG_HINT, \"主题新建成功\");"), std::string::npos)
        << exact.body;
}

TEST_P(ConsoleLoopbackTest, TheMediaImportTakesTheFormsTenUploads) {
    ASSERT_EQ(Send("POST", "/admin_login.asp", "Name=admin&Password=loopback").status, 302);
    const std::string boundary = "----zvloopback";
    std::string body =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Attach\"\r\n\r\n1\r\n";
    // Ten parts share one field name and differ in file name, t0.mp3 to t9.mp3. Each carries
    // 102400 bytes, 1024000 in all.
    for (int i = 0; i < 10; ++i) {
        body += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"Attach1\"; filename=\"t" +
                std::to_string(i) + ".mp3\"\r\n\r\n" + std::string(100 * 1024, 'x') + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    const std::string extra = "Cookie: MEMID=" + memid_ +
                              "\r\nOrigin: http://127.0.0.1\r\n"
                              "Content-Type: multipart/form-data; boundary=" +
                              boundary + "\r\n";
    ASSERT_TRUE(client_->Send(
        HttpClient::Request("POST", "/admin_matter.asp?Handle=add&Option=2", extra, body)));
    std::optional<testing::ClientResponse> r = client_->Read();
    ASSERT_TRUE(r);
    const std::string answer = platform::FromCodePage(r->body, 936);
    EXPECT_EQ(r->status, 200);
    // The page reports how many files it accepted, so an upload that was dropped or refused shows
    // up as a smaller number.
    EXPECT_NE(answer.find("有效文件10个"), std::string::npos) << answer;
}

ZV_ON_EACH_ENGINE(ConsoleLoopbackTest);

}  // namespace
}  // namespace zv::server

// HTTPGet against a loopback server: bytes only for a completed 200, the empty value otherwise.
#include "zv/shared/http_get.hpp"

#include <gtest/gtest.h>

#include <string>

#include "http_server.hpp"

namespace zv::shared {
namespace {

using testing::LoopbackHttpServer;

// Serves canned answers from a loopback server and checks what HTTPGet makes of them. The
// requested path picks the answer, and redirects are followed, so the last response decides: a 200
// gives a byte array, anything else the empty value.
class HttpGetTest : public ::testing::Test {
protected:
    // The handler runs only when a request arrives, by which time server_ is built and can give
    // its own address for the redirect.
    LoopbackHttpServer server_{[this](const std::string& target) -> std::optional<std::string> {
        if (target == "/pic.gif")
            return LoopbackHttpServer::Answer(200, std::string("GIF89a\0\x01", 8));
        if (target == "/empty") return LoopbackHttpServer::Answer(200, "");
        if (target == "/moved") {
            return LoopbackHttpServer::Answer(301, "",
                                              "Location: " + server_.Url("/pic.gif") + "\r\n");
        }
        if (target == "/to-file")
            return LoopbackHttpServer::Answer(302, "", "Location: file:///etc/passwd\r\n");
        if (target == "/error") return LoopbackHttpServer::Answer(500, "oops");
        return LoopbackHttpServer::Answer(404, "no such page");
    }};
};

TEST_F(HttpGetTest, ACompleted200GivesTheBodyAsBytes) {
    const platform::Variant v = HTTPGet(server_.Url("/pic.gif"));
    ASSERT_EQ(v.Type(), platform::VarType::kBytes);
    EXPECT_EQ(v.AsBytes(), (platform::Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 1}));
    // Eight bytes are the length of /pic.gif, so the 301 was followed and its own empty body was
    // not returned.
    EXPECT_EQ(HTTPGet(server_.Url("/moved")).AsBytes().size(), 8u);
}

TEST_F(HttpGetTest, AnEmptyBodyIsAnEmptyByteArrayNotTheEmptyValue) {
    const platform::Variant v = HTTPGet(server_.Url("/empty"));
    // Callers must look at the type to tell a successful empty download from a failure.
    ASSERT_EQ(v.Type(), platform::VarType::kBytes);
    EXPECT_TRUE(v.AsBytes().empty());
}

TEST_F(HttpGetTest, EverythingElseIsTheEmptyValue) {
    EXPECT_TRUE(HTTPGet(server_.Url("/missing")).IsEmpty());
    EXPECT_TRUE(HTTPGet(server_.Url("/error")).IsEmpty());
    // A redirect from HTTP to a local file must not be followed, just as the direct file address
    // below is refused.
    EXPECT_TRUE(HTTPGet(server_.Url("/to-file")).IsEmpty());
    EXPECT_TRUE(HTTPGet("file:///etc/passwd").IsEmpty());
    EXPECT_TRUE(HTTPGet("ftp://127.0.0.1/").IsEmpty());
    EXPECT_TRUE(HTTPGet("not an address").IsEmpty());
    EXPECT_TRUE(HTTPGet("").IsEmpty());
}

TEST(CreateHTTP, GivesAClientWithTheSystemsTimeOuts) {
    const auto client = CreateHTTP();
    // Stops the test on null, since the checks below dereference the client.
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Options().resolve_timeout.count(), 1000);
    EXPECT_EQ(client->Options().connect_timeout.count(), 3000);
    EXPECT_EQ(client->Options().send_timeout.count(), 10000);
    EXPECT_EQ(client->Options().receive_timeout.count(), 30000);
}

}  // namespace
}  // namespace zv::shared

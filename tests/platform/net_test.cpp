// The HTTP client against a loopback server: whole bodies, statuses, redirects, refused schemes,
// the body cap and a server that never answers.
#include "zv/platform/net.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "http_server.hpp"

namespace zv::platform::net {
namespace {

using testing::LoopbackHttpServer;

// Runs the HTTP client against a server in the same process, whose handler maps each request
// target to a ready-made raw answer. The fixture starts the server, then tightens the client's
// limits so that small bodies and short waits are enough to reach them. A test takes an address
// from the server, fetches it with the client and checks error, status and body together. The
// redirect and scheme tests also read the server's request log, which shows what the client really
// sent.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The body carries no total length, so a client can learn its size only by adding up the chunks.
// Each chunk is headed by its size in hex: 500 bytes give "1f4". The zero chunk ends the body.
std::string Chunked(const std::string& piece, int count) {
    std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    for (int i = 0; i < count; ++i) out += size + piece + "\r\n";
    return out + "0\r\n\r\n";
}

class NetTest : public ::testing::Test {
protected:
    // The handler uses server_ while server_ is still being initialised, but its body runs only
    // when a request arrives, and the first one is sent by a test after construction.
    NetTest()
        : server_([this](const std::string& target) -> std::optional<std::string> {
              if (target == "/ok") return LoopbackHttpServer::Answer(200, "hello");
              if (target == "/binary")
                  return LoopbackHttpServer::Answer(200, std::string("\0\x01\xFF", 3));
              if (target == "/empty") return LoopbackHttpServer::Answer(200, "");
              if (target == "/missing") return LoopbackHttpServer::Answer(404, "not here");
              if (target == "/error") return LoopbackHttpServer::Answer(500, "broken");
              if (target == "/redirect") return Redirect(server_.Url("/ok"));
              if (target == "/redirect-relative") return Redirect("/binary");
              if (target == "/redirect-file") return Redirect("file:///etc/passwd");
              if (target == "/redirect-ftp") return Redirect("ftp://127.0.0.1/x");
              if (target == "/loop") return Redirect("/loop");
              if (target == "/big") return LoopbackHttpServer::Answer(200, std::string(5000, 'x'));
              if (target == "/big-chunked") return Chunked(std::string(500, 'y'), 10);
              if (target == "/fits") return LoopbackHttpServer::Answer(200, std::string(1024, 'z'));
              // No answer at all, as opposed to an empty one; the timeout test depends on it.
              if (target == "/hang") return std::nullopt;
              return LoopbackHttpServer::Answer(404, "");
          }) {
        // /fits is exactly this long, while /big and /big-chunked both come to 5000 bytes.
        client_.Options().max_body_bytes = 1024;
        client_.Options().max_redirects = 3;
        // Short enough that the never-answering case ends quickly; no test measures time.
        client_.Options().resolve_timeout = std::chrono::milliseconds(100);
        client_.Options().connect_timeout = std::chrono::milliseconds(300);
        client_.Options().send_timeout = std::chrono::milliseconds(100);
        client_.Options().receive_timeout = std::chrono::milliseconds(300);
    }
    // The extra header must bring its own line end, since it is passed on as a raw header line.
    static std::string Redirect(const std::string& to) {
        return LoopbackHttpServer::Answer(302, "", "Location: " + to + "\r\n");
    }

    // Declared before the client, so it is built first and destroyed last.
    LoopbackHttpServer server_;
    HttpClient client_;
};

TEST_F(NetTest, FetchesTheWholeBody) {
    ASSERT_TRUE(client_.Valid());
    FetchResult r = client_.Get(server_.Url("/ok"));
    EXPECT_TRUE(r.Completed()) << r.message;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(Text(r.body), "hello");
    r = client_.Get(server_.Url("/binary"));
    // The explicit length keeps the leading NUL. Built from the bare literal, the string would be
    // empty.
    EXPECT_EQ(Text(r.body), std::string("\0\x01\xFF", 3));
    r = client_.Get(server_.Url("/empty"));
    EXPECT_TRUE(r.Completed());
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
    r = client_.Get(server_.Url("/fits"));  // exactly the cap
    EXPECT_TRUE(r.Completed());
    EXPECT_EQ(r.body.size(), 1024u);
}

TEST_F(NetTest, OtherStatusesComeBackWithTheirCode) {
    // Completed speaks of the transfer, not of the status: a 404 is still a completed fetch.
    FetchResult r = client_.Get(server_.Url("/missing"));
    EXPECT_TRUE(r.Completed());
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(client_.Get(server_.Url("/error")).status, 500);
}

TEST_F(NetTest, FollowsAFewRedirectsToWebAddressesOnly) {
    FetchResult r = client_.Get(server_.Url("/redirect"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(Text(r.body), "hello");
    // A Location without scheme and host is resolved against the address that sent it.
    EXPECT_EQ(Text(client_.Get(server_.Url("/redirect-relative")).body),
              std::string("\0\x01\xFF", 3));

    // A redirect target must pass the same scheme rule as a first address, or a server could point
    // the client at local files.
    r = client_.Get(server_.Url("/redirect-file"));
    EXPECT_EQ(r.error, FetchError::kRefusedScheme) << r.message;
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(client_.Get(server_.Url("/redirect-ftp")).error, FetchError::kRefusedScheme);

    r = client_.Get(server_.Url("/loop"));
    EXPECT_EQ(r.error, FetchError::kTooManyRedirects);
    int loops = 0;
    // The log also holds this test's earlier requests, so only /loop is counted.
    for (const std::string& t : server_.Requests()) loops += t == "/loop";
    EXPECT_EQ(loops, 4);  // the first request and three redirects
}

TEST_F(NetTest, RefusesEveryOtherScheme) {
    for (const char* url :
         {"file:///etc/passwd", "FILE:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/",
          "dict://127.0.0.1/", "/etc/passwd", "", "httpx://127.0.0.1/", " http://127.0.0.1/"}) {
        const FetchResult r = client_.Get(url);
        EXPECT_EQ(r.error, FetchError::kRefusedScheme) << url;
        EXPECT_TRUE(r.body.empty()) << url;
    }
    EXPECT_TRUE(server_.Requests().empty());
    // The scheme is compared without regard to case.
    EXPECT_TRUE(IsWebAddress("HTTPS://example.org/"));
    EXPECT_TRUE(IsWebAddress("Http://x"));
}

TEST_F(NetTest, ABodyOverTheCapIsDropped) {
    FetchResult r = client_.Get(server_.Url("/big"));  // announced length
    EXPECT_EQ(r.error, FetchError::kTooLarge) << r.message;
    EXPECT_TRUE(r.body.empty());
    // Here the cap can only be noticed while the body arrives, at the third chunk (1500 > 1024),
    // and what was already received must be dropped.
    r = client_.Get(server_.Url("/big-chunked"));  // no length given
    EXPECT_EQ(r.error, FetchError::kTooLarge) << r.message;
    EXPECT_TRUE(r.body.empty());
}

TEST_F(NetTest, AServerThatNeverAnswersTimesOut) {
    const FetchResult r = client_.Get(server_.Url("/hang"));
    EXPECT_EQ(r.error, FetchError::kTimeout) << r.message;
    EXPECT_TRUE(r.body.empty());
    // The handle is still good afterwards.
    EXPECT_EQ(Text(client_.Get(server_.Url("/ok")).body), "hello");
}

TEST_F(NetTest, AnAddressNobodyListensOnFails) {
    std::string url;
    {
        // The server lives only for this block; the address outlives it and names a port that has
        // just been closed.
        LoopbackHttpServer gone([](const std::string&) { return std::optional<std::string>(); });
        url = gone.Url("/x");
    }
    const FetchResult r = client_.Get(url);
    EXPECT_FALSE(r.Completed());
    // Status 0 means that no HTTP answer came. The kind of error is left open.
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace zv::platform::net

// The server over loopback: framing, limits, keep-alive, pages through the host, graceful stop,
// and the zavio executable itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill() is POSIX, declared here
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "http_client.hpp"
#include "testing.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/registry.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/server/dispatcher.hpp"
#include "zv/server/http_server.hpp"
#include "zv/server/site_init.hpp"
#include "zv/server/startup.hpp"
#include "zv/shared/translate.hpp"

// Runs an HttpServer on a second thread of the test process and talks to it through HttpClient
// over real sockets. SetUp makes a fresh site and a table of small pages; a test may add pages of
// its own, then calls Start, which wires table, dispatcher and server together and begins Run.
// TearDown stops the server and waits for Run to return. Promises shared with the pages let a test
// know where a page stands without sleeping. The last test spawns the real executable instead,
// handing it this process's environment through environ, which POSIX leaves to the program to
// declare.
extern char** environ;

namespace zv::server {
namespace {

using testing::HttpClient;
// Bounds the waits on futures, so that a server that hangs fails the test instead of blocking the
// run.
constexpr auto kCap = std::chrono::seconds(60);

// Tells the test when the host ended the page's objects.
class EndProbe : public platform::Object, public platform::PageObject {
public:
    // The object is made by class name inside a page, so a test can reach it only through this
    // static pointer. The promise belongs to the test; null means nobody is waiting.
    static inline std::promise<void>* ended = nullptr;
    void OnStartPage(const platform::ScriptingContext&) override {}
    void OnEndPage() override {
        // A promise can be set once, so a test that sets the pointer may let only one page with
        // this object end.
        if (ended) ended->set_value();
    }
};

// Each test gets its own temporary folder, site, page table and server, so nothing but the class
// registrations and EndProbe::ended is shared between tests.
class LoopbackTest : public ::testing::Test {
protected:
    // Pages create objects by class name, so the names are registered once for the suite, before
    // any server thread exists.
    static void SetUpTestSuite() {
        runtime::RegisterClasses();
        platform::RegisterClass("Test.EndProbe", [] { return std::make_shared<EndProbe>(); });
    }

    void SetUp() override {
        InitOptions init;
        init.root = tmp_ / "site";
        init.source = zv::testing::SourceDir() + "/site";
        InitSite(init);
        root_ = init.root;
        // Written after InitSite because open creates the file but not its images folder. The text
        // is 15 bytes long, the Content-Length that the static file test expects.
        WriteFile("images/logo.gif", "GIF89a-the-logo");

        pages_->Add("index.asp",
                    [](platform::ScriptingContext& ctx) { ctx.Response()->Write("home"); });
        // Echoes method and body, so a test sees both what the server parsed and where it took the
        // body to end: "POST:first" for a POST of "first", "GET:" for no body.
        pages_->Add("echo.asp", [](platform::ScriptingContext& ctx) {
            int32_t n = ctx.Request()->TotalBytes();
            const platform::Bytes body = ctx.Request()->BinaryRead(n);
            ctx.Response()->Write(ctx.Request()->ServerVariables("REQUEST_METHOD") + ":" +
                                  std::string(body.begin(), body.end()));
        });
        // The message carries a made-up credential, so that a test can prove that error text stays
        // out of the answer.
        pages_->Add("fail.asp", [](platform::ScriptingContext&) {
            throw platform::ComError(platform::err::kObjectRequired,
                                     "Object required: 'db_password=hunter2'");
        });
        pages_->Add("settings.asp", [](platform::ScriptingContext& ctx) {
            auto rt = ctx.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
            // 65001 is the UTF-8 code page. It is set together with the charset so that the site
            // name's Chinese characters are sent in the encoding that the header announces.
            ctx.Response()->SetCodePage(65001);
            ctx.Response()->SetCharset("utf-8");
            ctx.Response()->Write(shared::ToStr(rt->Config("SiteName")) + "|" +
                                  shared::ToStr(rt->Config("AllowAttach")) + "|" +
                                  rt->PathName("images/"));
        });
        // The page reports that it has started, then holds its thread until the test lets it go or
        // kCap passes. get_future works once per promise, so a test can request this page only
        // once.
        pages_->Add("slow.asp", [this](platform::ScriptingContext& ctx) {
            ctx.Server()->CreateObject("Test.EndProbe");
            ctx.Response()->Write("finished after the stop");
            entered_.set_value();
            (void)stop_requested_.get_future().wait_for(kCap);
        });
    }

    // Also runs after a test that has already stopped the server, so Stop must bear a second call.
    // That test has taken the result of running_ with get(), after which the future is no longer
    // valid and must not be waited on.
    void TearDown() override {
        if (server_) {
            server_->Stop();
            if (running_.valid()) {
                EXPECT_EQ(running_.wait_for(kCap), std::future_status::ready);
            }
        }
        // The promise was a local of the test body and is gone by now; a stale pointer would reach
        // into the next test.
        EndProbe::ended = nullptr;
    }

    // A failed ASSERT returns from this helper only, not from its caller; the failure is still
    // recorded for the test.
    void WriteFile(const std::string& rel, const std::string& data) const {
        const std::string path = root_ + "/" + rel;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ::close(fd);
    }

    // Pages are added to pages_ before this call, so the table does not change while server
    // threads read it. Options given by the test are kept except address and port.
    void Start(ServerOptions options = {}) {
        auto site = std::make_shared<platform::SiteInfo>();
        site->root = root_;
        auto application = std::make_shared<platform::Application>();
        StartupOptions startup;
        startup.root = root_;
        PlaceStartupSettings(*application, startup);
        // Both callbacks below hold this shared pointer, so the dispatcher lives as long as the
        // server may call it.
        auto dispatcher =
            std::make_shared<Dispatcher>(std::make_shared<PageHost>(site, application, pages_),
                                         std::make_shared<StaticFiles>(root_));
        options.address = "127.0.0.1";
        // Port 0 lets the system choose a free port, so tests running side by side do not collide;
        // Port() gives the chosen one.
        options.port = 0;
        server_ = std::make_unique<HttpServer>(
            options,
            [dispatcher](platform::HttpRequest request) {
                return dispatcher->Handle(std::move(request));
            },
            [dispatcher](std::string_view target) { return dispatcher->BodyLimit(target); });
        // Run blocks until Stop, hence the thread of its own. Tests connect as soon as Start
        // returns, perhaps before Run has begun, so they rely on the port being known once the
        // server is constructed.
        running_ = std::async(std::launch::async, [this] { server_->Run(); });
    }

    // Limits low enough for a 5000-byte body or header to pass them, while requests stay small
    // enough to write out in a test.
    static ServerOptions SmallLimits() {
        ServerOptions o;
        o.threads = 4;
        o.header_limit = 2048;
        o.body_limit = 1024;
        return o;
    }

    uint16_t Port() const { return server_->Port(); }

    zv::testing::TempDir tmp_;
    std::string root_;
    std::shared_ptr<PageTable> pages_ = std::make_shared<PageTable>();
    std::unique_ptr<HttpServer> server_;
    // Declared after server_ and so destroyed first: the destructor of a future from std::async
    // waits for its thread, which still uses the server.
    std::future<void> running_;
    std::promise<void> entered_;
    std::promise<void> stop_requested_;
};

TEST_F(LoopbackTest, StaticFileWithTypeAndBody) {
    Start();
    HttpClient c(Port());
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(c.Send(HttpClient::Request("GET", "/images/logo.gif")));
    const auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->Header("Content-Type"), "image/gif");
    EXPECT_EQ(r->Header("X-Content-Type-Options"), "nosniff");  // a browser takes the type as given
    EXPECT_EQ(r->Header("Content-Length"), "15");
    EXPECT_FALSE(r->Header("Last-Modified").empty());
    EXPECT_FALSE(r->Header("Date").empty());
    EXPECT_EQ(r->body, "GIF89a-the-logo");

    // The same connection answers 304 to a conditional request, and HEAD without a body.
    ASSERT_TRUE(c.Send(HttpClient::Request(
        "GET", "/images/logo.gif", "If-Modified-Since: " + r->Header("Last-Modified") + "\r\n")));
    // The server's own Last-Modified goes back to it unchanged, so the file counts as not modified
    // since.
    const auto cached = c.Read();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->status, 304);
    ASSERT_TRUE(c.Send(HttpClient::Request("HEAD", "/images/logo.gif")));
    // Read must be told about HEAD: the answer announces 15 bytes that never follow, and Read
    // would wait for them.
    const auto head = c.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->Header("Content-Length"), "15");
    ASSERT_TRUE(c.Send(HttpClient::Request("HEAD", "/")));
    const auto head_page = c.Read(true);
    ASSERT_TRUE(head_page);
    EXPECT_EQ(head_page->Header("Content-Length"), "4");
    // Had a body followed either HEAD, this answer would not parse.
    ASSERT_TRUE(c.Send(HttpClient::Request("GET", "/")));
    const auto page = c.Read();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "home");
}

TEST_F(LoopbackTest, RefusedPathsAndUnknownPagesAre404) {
    Start();
    // A folder that is not public, the same file reached through plain and percent-encoded parent
    // steps, a folder, a missing page and a missing file: all get the same 404, so the status does
    // not tell which of them exist.
    for (const char* target :
         {"/config/config.xml", "/images/../config/config.xml", "/images/%2e%2e/config/config.xml",
          "/data/", "/nothing.asp", "/images/none.gif"}) {
        HttpClient c(Port());
        ASSERT_TRUE(c.Send(HttpClient::Request("GET", target)));
        const auto r = c.Read();
        ASSERT_TRUE(r) << target;
        EXPECT_EQ(r->status, 404) << target;
        // The status alone would not show that the text of a refused file had slipped into the
        // error page.
        EXPECT_EQ(r->body.find("<Zavio>"), std::string::npos) << target;
    }
}

TEST_F(LoopbackTest, KeepAliveServesTwoRequestsOnOneConnection) {
    Start();
    HttpClient c(Port());
    ASSERT_TRUE(c.Send(HttpClient::Request("POST", "/echo.asp", "", "first")));
    const auto one = c.Read();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->body, "POST:first");
    // The second request goes out only after the first answer is read. Had the server left any of
    // "first" unread, those bytes would stand before this request line and spoil it.
    ASSERT_TRUE(c.Send(HttpClient::Request("GET", "/echo.asp")));
    const auto two = c.Read();
    ASSERT_TRUE(two);
    EXPECT_EQ(two->status, 200);
    EXPECT_EQ(two->body, "GET:");
    // HTTP/1.0 without keep-alive: answered, then closed.
    ASSERT_TRUE(c.Send("GET /echo.asp HTTP/1.0\r\n\r\n"));
    const auto three = c.Read();
    ASSERT_TRUE(three);
    EXPECT_EQ(three->body, "GET:");
    // HTTP/1.0 closes by default, unlike the HTTP/1.1 requests before it, which kept the
    // connection open.
    EXPECT_TRUE(c.WaitClosed());
}

TEST_F(LoopbackTest, OversizedRequestsAreRefused) {
    Start(SmallLimits());
    // 5000 is over both the body limit of 1024 and the header limit of 2048. The chunked case
    // writes it as 1388, the hexadecimal chunk size.
    const std::string big(5000, 'x');
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"declared body", HttpClient::Request("POST", "/echo.asp", "", big), 413},
        {"chunked body",
         "POST /echo.asp HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + big +
             "\r\n0\r\n\r\n",
         413},
        {"header", HttpClient::Request("GET", "/", "X-Big: " + big + "\r\n"), 431},
        {"garbage", "NOT HTTP AT ALL\r\n\r\n", 400},
        {"bad length", "POST /echo.asp HTTP/1.1\r\nHost: a\r\nContent-Length: -5\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        HttpClient client(Port());
        ASSERT_TRUE(client.Send(c.request)) << c.what;
        const auto r = client.Read();
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        // After a refusal the rest of the request may still be on its way, and the server cannot
        // tell where a next request would begin. So it announces the close and carries it out.
        EXPECT_EQ(r->Header("Connection"), "close") << c.what;
        EXPECT_TRUE(client.WaitClosed()) << c.what;
    }
    // A body within the limit still passes.
    HttpClient ok(Port());
    // Exactly 1024 bytes: the limit itself is still allowed. The echo puts the 5 characters of
    // "POST:" before them.
    ASSERT_TRUE(ok.Send(HttpClient::Request("POST", "/echo.asp", "", std::string(1024, 'y'))));
    const auto r = ok.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.size(), 5u + 1024u);
}

TEST_F(LoopbackTest, ExpectContinueGetsTheBodyRead) {
    Start();
    HttpClient c(Port());
    ASSERT_TRUE(c.Send(
        "POST /echo.asp HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    // Read returns on a status below 200 without looking for a body, so this interim answer comes
    // back alone and the next Read gets the final one.
    const auto go_on = c.Read();
    ASSERT_TRUE(go_on);
    EXPECT_EQ(go_on->status, 100);
    // The body is held back until the 100 has come; a server that waited for the body without
    // sending it would fail the Read above.
    ASSERT_TRUE(c.Send("body"));
    const auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "POST:body");
}

TEST_F(LoopbackTest, ASlowClientIsDisconnected) {
    ServerOptions o;
    // Both are far below the client's 30 second cap, so a close seen by WaitClosed comes from the
    // server's time-outs.
    o.header_timeout = std::chrono::milliseconds(200);
    o.body_timeout = std::chrono::milliseconds(200);
    Start(o);
    HttpClient half_header(Port());
    // The blank line that ends the header is missing, so the header time-out applies; below, the
    // header is complete but only 3 of 10 body bytes follow, so the body time-out does. WaitClosed
    // drops any bytes it gets, so either case passes whether or not an answer precedes the close.
    ASSERT_TRUE(half_header.Send("GET / HTTP/1.1\r\nHost: a\r\n"));
    EXPECT_TRUE(half_header.WaitClosed());
    HttpClient half_body(Port());
    ASSERT_TRUE(
        half_body.Send("POST /echo.asp HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc"));
    EXPECT_TRUE(half_body.WaitClosed());
}

// A slow client cannot hold a connection by sending its body a little at a time: the whole body
// has its deadline, whatever the time-out of each read.
TEST_F(LoopbackTest, ABodyMustArriveWithinItsDeadline) {
    ServerOptions o;
    // Five minutes is longer than WaitClosed waits, so only the deadline of 300 ms can make the
    // close arrive in time.
    o.body_timeout = std::chrono::minutes(5);
    o.body_deadline = std::chrono::milliseconds(300);
    Start(o);
    HttpClient slow(Port());
    ASSERT_TRUE(slow.Send("POST /echo.asp HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc"));
    EXPECT_TRUE(slow.WaitClosed());
    // A body that comes in time is read as before.
    HttpClient quick(Port());
    ASSERT_TRUE(quick.Send(HttpClient::Request("POST", "/echo.asp", "", "0123456789")));
    const auto r = quick.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "POST:0123456789");
}

// Each page takes at most the body it reads. A page that reads bodies gets a larger one unread,
// with its length, and answers it itself; other pages and paths answer 413. Nothing beyond the
// header needs to arrive for the answer.
TEST_F(LoopbackTest, ABodyOverItsPagesLimitIsLeftUnread) {
    // The last argument, 100, is this page's own body limit. The page reports the length it was
    // told and the number of bytes it could read, which differ when the body was left unread.
    pages_->Add(
        "limited.asp",
        [](platform::ScriptingContext& ctx) {
            int32_t n = ctx.Request()->TotalBytes();
            const platform::Bytes body = ctx.Request()->BinaryRead(n);
            ctx.Response()->Write("total=" + std::to_string(ctx.Request()->TotalBytes()) +
                                  ";read=" + std::to_string(body.size()));
        },
        100);
    Start();
    // One byte over the limit for pages that set none of their own, the smallest body that must be
    // refused.
    const std::string over = std::string(kSmallBodyLimit + 1, 'x');
    // A declared length is passed on as it stands, 5000. A chunked body has no declared length:
    // 150 bytes (96 in hexadecimal) are sent, and the page is told 101, one more than its limit.
    // An empty expected body means that only the status is checked.
    const struct {
        const char* what;
        std::string sent;
        int status;
        std::string body;
    } cases[] = {
        {"declared, only the header sent",
         "POST /limited.asp HTTP/1.1\r\nHost: a\r\nContent-Length: 5000\r\n\r\n", 200,
         "total=5000;read=0"},
        {"declared, waiting to continue",
         "POST /limited.asp HTTP/1.1\r\nHost: a\r\nContent-Length: 5000\r\nExpect: "
         "100-continue\r\n\r\n",
         200, "total=5000;read=0"},
        {"chunked",
         "POST /limited.asp HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n96\r\n" +
             std::string(150, 'y') + "\r\n0\r\n\r\n",
         200, "total=101;read=0"},
        {"a page that reads no body", HttpClient::Request("POST", "/index.asp", "", over), 413, ""},
        {"a public file", HttpClient::Request("POST", "/images/logo.gif", "", over), 413, ""},
    };
    for (const auto& c : cases) {
        HttpClient client(Port());
        ASSERT_TRUE(client.Send(c.sent)) << c.what;
        // In the first two cases nothing follows the header, and the second must get the page's
        // answer rather than a 100, so a server that waited for the body would fail here.
        const auto r = client.Read();
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        if (!c.body.empty()) {
            EXPECT_EQ(r->body, c.body) << c.what;
        }
        EXPECT_EQ(r->Header("Connection"), "close") << c.what;
        EXPECT_TRUE(client.WaitClosed()) << c.what;
    }
    // Within the limit the body is read and the connection kept.
    HttpClient ok(Port());
    // Exactly 100 bytes, so the limit is inclusive here too; the GET after it shows that the
    // connection was kept.
    ASSERT_TRUE(ok.Send(HttpClient::Request("POST", "/limited.asp", "", std::string(100, 'z'))));
    const auto r = ok.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "total=100;read=100");
    ASSERT_TRUE(ok.Send(HttpClient::Request("GET", "/")));
    ASSERT_TRUE(ok.Read());
}

// A body beyond what is kept in memory waits in a file that no path names (so it is never in a
// public folder and never left behind), and the page reads it whole.
TEST_F(LoopbackTest, ALargeBodyWaitsInAnUnnamedFile) {
    const std::filesystem::path spool = tmp_ / "spool";
    std::filesystem::create_directory(spool);
    std::promise<std::size_t> names_during_page;
    pages_->Add(
        "big.asp",
        [&](platform::ScriptingContext& ctx) {
            // Counts the folder's entries while the page runs, when the body is already waiting
            // for it. Zero shows that the file has no name even then, not merely that it was
            // removed afterwards.
            const auto names = std::distance(std::filesystem::directory_iterator(spool), {});
            names_during_page.set_value(static_cast<std::size_t>(names));
            std::string body;
            for (;;) {  // in pieces, as the request reader reads
                int32_t n = 7000;
                // Pieces of 7000 bytes do not line up with the 4096-byte chunks sent below, so
                // reads cross chunk edges. An empty piece marks the end of the body.
                const platform::Bytes piece = ctx.Request()->BinaryRead(n);
                if (piece.empty()) break;
                body.append(piece.begin(), piece.end());
            }
            ctx.Response()->Write(std::to_string(ctx.Request()->TotalBytes()) + ":" + body);
        },
        1024 * 1024);
    ServerOptions o;
    // The body of some 300000 bytes is far over this and well within the page's limit of 1 MiB, so
    // it has to go through the spool folder and still be accepted.
    o.body_memory_limit = 1024;
    o.spool_folder = spool.string();
    Start(o);
    std::string body;
    // Counting numbers, "0,1,2,", make the text differ from place to place, so a lost, repeated or
    // swapped piece shows in the comparison. A single repeated letter would hide a swap.
    for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ",";
    std::string chunked;
    for (std::size_t at = 0; at < body.size(); at += 4096) {
        const std::string piece = body.substr(at, 4096);
        char size[16];
        // Chunk sizes are hexadecimal: a full piece of 4096 bytes is announced as 1000, and the
        // last piece by whatever is left.
        std::snprintf(size, sizeof size, "%zx", piece.size());
        chunked += std::string(size) + "\r\n" + piece + "\r\n";
    }
    const std::string requests[] = {
        HttpClient::Request("POST", "/big.asp", "", body),
        "POST /big.asp HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked +
            "0\r\n\r\n",
    };
    for (const std::string& request : requests) {
        // A promise can be set only once, so each request gets a new one. The page refers to the
        // variable itself, and the exchange happens before the request is sent, while no page is
        // using it.
        names_during_page = {};
        auto names = names_during_page.get_future();
        HttpClient c(Port());
        ASSERT_TRUE(c.Send(request));
        const auto r = c.Read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        // A plain comparison keeps a failure from printing both long texts; the first 100
        // characters are enough to see what came.
        EXPECT_TRUE(r->body == std::to_string(body.size()) + ":" + body) << r->body.substr(0, 100);
        EXPECT_EQ(names.get(), 0u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(spool));
}

// Connections beyond the limit are told the server is busy and closed; those within go on.
TEST_F(LoopbackTest, ConnectionsOverTheLimitAreToldTheServerIsBusy) {
    ServerOptions o;
    o.max_connections = 2;
    Start(o);
    HttpClient one(Port());
    HttpClient two(Port());
    // connect can succeed before the server accepts the connection. An answer on each shows that
    // both are accepted and counted before the third arrives.
    for (HttpClient* c : {&one, &two}) {
        ASSERT_TRUE(c->Send(HttpClient::Request("GET", "/")));
        const auto r = c->Read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    HttpClient three(Port());
    ASSERT_TRUE(three.Send(HttpClient::Request("GET", "/")));
    const auto busy = three.Read();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_NE(busy->body.find("503 Service Unavailable"), std::string::npos);
    EXPECT_EQ(busy->Header("Retry-After"), "5");
    EXPECT_EQ(busy->Header("Connection"), "close");
    EXPECT_TRUE(three.WaitClosed());
    // The refusal must not disturb a connection within the limit, nor cost it its place.
    ASSERT_TRUE(one.Send(HttpClient::Request("GET", "/")));
    const auto again = one.Read();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "home");
}

TEST_F(LoopbackTest, AThrowingPageGives500WithoutInternals) {
    Start();
    HttpClient c(Port());
    ::testing::internal::CaptureStderr();
    // The server runs in this process, so whatever it writes to stderr about the failing page is
    // captured until the answer is in, then dropped to keep the test output readable.
    ASSERT_TRUE(c.Send(HttpClient::Request("GET", "/fail.asp")));
    const auto r = c.Read();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    // Neither the quoted detail nor the general part of the exception's message may reach the
    // visitor.
    EXPECT_EQ(r->body.find("hunter2"), std::string::npos);
    EXPECT_EQ(r->body.find("Object required"), std::string::npos);
    // The connection stays usable.
    ASSERT_TRUE(c.Send(HttpClient::Request("GET", "/")));
    const auto next = c.Read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "home");
}

TEST_F(LoopbackTest, APageReadsSettingsThroughTheKernel) {
    Start();
    HttpClient c(Port());
    ASSERT_TRUE(c.Send(HttpClient::Request("GET", "/settings.asp")));
    const auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The charset is the one the page set itself.
    EXPECT_EQ(r->Header("Content-Type"), "text/html; charset=utf-8");
    // The expected values are those of the site that SetUp makes from the source tree, so changing
    // its site name or list of attachment types changes this text.
    EXPECT_EQ(r->body,
              "我的WAP站|gif|jpg|jpeg|png|bmp|wbmp|mid|midi|amr|mp3|wav|mmf|3gp|mp4|jar|jad|sis|"
              "zip|/images/");
}

TEST_F(LoopbackTest, StopLetsThePageInFlightFinish) {
    std::promise<void> ended;
    // Set before the server starts, so that no page thread can read the pointer while it changes.
    EndProbe::ended = &ended;
    Start();
    HttpClient idle(Port());
    ASSERT_TRUE(idle.Send(HttpClient::Request("GET", "/")));
    // Once answered, this connection is surely accepted and between requests, the state whose
    // close is tested below.
    ASSERT_TRUE(idle.Read());
    HttpClient busy(Port());
    ASSERT_TRUE(busy.Send(HttpClient::Request("GET", "/slow.asp")));
    // Stop must come while the page is running; without this wait it could arrive before the
    // request was even read.
    ASSERT_EQ(entered_.get_future().wait_for(kCap), std::future_status::ready);

    // Stop has to return while the page still runs: it is this thread that lets the page go, two
    // steps further on.
    server_->Stop();
    EXPECT_TRUE(idle.WaitClosed());  // a connection between requests closes at once
    stop_requested_.set_value();

    const auto r = busy.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "finished after the stop");
    // The request did not ask for a close; the stopping server announces it on its own.
    EXPECT_EQ(r->Header("Connection"), "close");
    // The answer can arrive before the page's objects are ended, so this is waited for rather than
    // checked at once.
    EXPECT_EQ(ended.get_future().wait_for(kCap), std::future_status::ready);
    ASSERT_EQ(running_.wait_for(kCap), std::future_status::ready);
    // Passes on an exception thrown by Run, which waiting alone would hide.
    running_.get();
    HttpClient late(Port());
    EXPECT_FALSE(late.Connected());
}

// The executable: serves a site made by init and exits 0 on SIGTERM.
TEST_F(LoopbackTest, ZavioServeStopsCleanlyOnSigterm) {
    int err[2];
    // Close-on-exec keeps both pipe ends out of the child except for the copy that dup2 makes as
    // its stderr, since dup2 clears the flag on the copy.
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string binary = ZV_ZAVIO_BINARY;
    std::vector<std::string> args = {binary,     "serve",       "--root",    root_,
                                     "--listen", "127.0.0.1:0", "--threads", "2"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // argv points into the strings of args, so args must stay unchanged until the spawn. The list
    // ends with a null pointer, for which the extra place was reserved.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    // The test's copy of the write end is closed as well: while it stayed open, reading to the end
    // of the log would never finish.
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);

    // The start line names the port the system chose.
    std::string log;
    std::size_t at = std::string::npos;
    // A read can stop in the middle of the line. Waiting for the newline after the address keeps a
    // port such as 51234 from being taken as 51.
    while ((at = log.find("http://127.0.0.1:")) == std::string::npos ||
           log.find('\n', at) == std::string::npos) {
        pollfd p{err[0], POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 60000), 0) << log;
        char buf[512];
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << log;
        log.append(buf, static_cast<std::size_t>(n));
    }
    const auto port = static_cast<uint16_t>(std::stoi(log.substr(at + 17)));
    HttpClient c(port);
    ASSERT_TRUE(c.Send(HttpClient::Request("GET", "/images/logo.gif")));
    const auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "GIF89a-the-logo");

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    for (;;) {  // read the log to its end: the pipe closes when the process exits
        pollfd p{err[0], POLLIN, 0};
        // The wait is bounded, so a process that ignores the signal fails the test. Emptying the
        // pipe before waitpid also keeps the child from blocking on a full one.
        ASSERT_GT(::poll(&p, 1, 60000), 0) << log;
        char buf[512];
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        if (n <= 0) break;
        log.append(buf, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // False if the signal itself had killed the process, as SIGTERM does by default; true shows
    // that the program handled it and exited by itself.
    EXPECT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

}  // namespace
}  // namespace zv::server

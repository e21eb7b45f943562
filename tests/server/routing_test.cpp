// Request routing, the page host, public files, start-up settings and zavio init, without sockets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/registry.hpp"
#include "zv/platform/xml.hpp"
#include "zv/server/command_line.hpp"
#include "zv/server/dispatcher.hpp"
#include "zv/server/site_init.hpp"
#include "zv/server/startup.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/md5.hpp"

namespace zv::server {
namespace {

namespace fs = std::filesystem;
using platform::Variant;

// A component that counts its page events, as the host delivers them.
class EventProbe : public platform::Object, public platform::PageObject {
public:
    // The host creates the probes inside a page, so a test has no handle on them. Static counters
    // let it read the totals after the request.
    static inline int started = 0;
    static inline int ended = 0;
    void OnStartPage(const platform::ScriptingContext&) override { ++started; }
    void OnEndPage() override { ++ended; }
};

// Each test gets a fresh fixture object, so a page or file added in one test is not there in the
// next. The pages live in pages_, the files in the folder of site_, and MakeDispatcher joins the
// two; add pages and files before sending the request that needs them.
class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // go.asp and fail.asp create the probe by this name, so it has to be registered before
        // either page runs.
        platform::RegisterClass("Test.EventProbe", [] { return std::make_shared<EventProbe>(); });
        // Static counters outlive the fixture. Without this reset the exact counts expected below
        // would depend on which tests ran earlier.
        EventProbe::started = EventProbe::ended = 0;
        // The lengths of these texts matter: PublicFilesAreServedWithTheirType expects 11 bytes
        // here, 10 for the JPG and 14 for the script.
        site_.dir.Write("images/logo.gif", "GIF89a-logo");
        site_.dir.Write("images/image/20240101/1F.JPG", "jpeg-bytes");
        site_.dir.Write("images/.hidden.gif", "hidden");
        site_.dir.Write("jsnx/jsnx.js", "var jsnx = {};");
        // The files from here to the database really exist, so a 404 for one of them means it was
        // refused, not that it was absent.
        site_.dir.Write("config/config.xml",
                        "<?xml version=\"1.0\"?><Zavio><Secret>x</Secret></Zavio>");
        site_.dir.Write("memory/abc.mem", "visitor");
        site_.dir.Write("cache/index.xml", "<xml/>");
        site_.dir.Write("templet/a.tpl", "tpl");
        site_.dir.Write("data/zavio.db", "db");
        // The text on disk differs from what the registered page writes, so an answer of "home
        // ..." proves that the page ran and its file was not sent.
        site_.dir.Write("index.asp", "source of a page");
        pages_->Add("index.asp", [](platform::ScriptingContext& ctx) {
            ctx.Response()->Write("home " + ctx.Request()->ServerVariables("SCRIPT_NAME"));
        });
        // Registered with a capital E while the tests ask for echo.ASP and echo.asp, which makes
        // the lookup ignore case. The answer joins method, q and script name with spaces, as in
        // "POST 1 /echo.ASP".
        pages_->Add("Echo.asp", [](platform::ScriptingContext& ctx) {
            ctx.Response()->Write(ctx.Request()->ServerVariables("REQUEST_METHOD") + " " +
                                  ctx.Request()->QueryString().Get("q") + " " +
                                  ctx.Request()->ServerVariables("SCRIPT_NAME"));
        });
        // The probe is created before the redirect so that the test can see whether leaving the
        // page this way still delivers its end event.
        pages_->Add("go.asp", [](platform::ScriptingContext& ctx) {
            ctx.Server()->CreateObject("Test.EventProbe");
            ctx.Response()->Redirect("index.asp");
        });
        // Two probes, some output and then an error: the test checks that both probes are ended,
        // that the output is dropped, and that neither the error text nor its source reaches the
        // client.
        pages_->Add("fail.asp", [](platform::ScriptingContext& ctx) {
            ctx.Server()->CreateObject("Test.EventProbe");
            ctx.Server()->CreateObject("Test.EventProbe");
            ctx.Response()->Write("half a page");
            throw platform::ComError(platform::err::kTypeMismatch, "Type mismatch: 'secret_column'",
                                     "ZVFront.ICore");
        });
    }

    Dispatcher MakeDispatcher(std::string home = "/") {
        // The home is written into the fixture's own site object, so a second call changes it
        // there as well. Use one dispatcher at a time, and set the home through this argument.
        site_.site->virtual_root = std::move(home);
        return Dispatcher(std::make_shared<PageHost>(site_.site, site_.application, pages_),
                          std::make_shared<StaticFiles>(site_.dir.path()));
    }

    // The body of an answer, from its text, its kept bytes or its open file.
    static std::string BodyOf(const Reply& r) {
        // The order of the checks matters: response.body is the answer only when there are neither
        // kept bytes nor an open file.
        if (r.shared_body) return *r.shared_body;
        if (!r.file) return r.response.body;
        std::string bytes(r.file_size, '\0');
        // Reading at offset 0 does not depend on the descriptor's position. A short read trims the
        // string to what arrived and a failed one gives an empty string, so a size or content
        // check then fails in the test.
        const ssize_t n = ::pread(r.file.Get(), bytes.data(), bytes.size(), 0);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return bytes;
    }

    // Files that stood still long enough to be kept.
    void Age(std::initializer_list<const char*> files) const {
        // The time is a fixed moment in September 2001, long past at any run. A failed ASSERT
        // returns from Age alone and the calling test goes on, though it is marked as failed.
        for (const char* f : files)
            ASSERT_TRUE(platform::fs::SetModifiedTime(site_.dir / f, 1000000000));
    }

    // Despite the name, the second argument can send another method, such as POST or OPTIONS.
    static platform::HttpRequest Get(std::string target, std::string method = "GET") {
        return zv::testing::RequestBuilder(std::move(target)).Method(std::move(method)).Build();
    }

    zv::testing::TestSite site_;
    std::shared_ptr<PageTable> pages_ = std::make_shared<PageTable>();
};

TEST_F(RoutingTest, HomePathAndPageNamesRunPages) {
    const Dispatcher d = MakeDispatcher();
    // The home path runs the index page under its full name: "/" gives the script name /index.asp,
    // so the body equals that of the direct request below.
    Reply home = d.Handle(Get("/"));
    EXPECT_EQ(home.response.status, 200);
    EXPECT_EQ(home.response.body, "home /index.asp");
    EXPECT_EQ(d.Handle(Get("/index.asp")).response.body, "home /index.asp");
    // Page names are found without regard to case; the script name is the path as asked.
    EXPECT_EQ(d.Handle(Get("/echo.ASP?q=1", "POST")).response.body, "POST 1 /echo.ASP");
    EXPECT_EQ(d.Handle(Get("/missing.asp")).response.status, 404);
    // The folder images exists on disk but has no index page in the table, so it is not redirected
    // to "/images/".
    EXPECT_EQ(d.Handle(Get("/images")).response.status, 404);
}

TEST_F(RoutingTest, AHomeBelowTheRootMapsOnlyItsOwnPaths) {
    const Dispatcher d = MakeDispatcher("/wap/");
    EXPECT_EQ(d.Handle(Get("/wap/")).response.body, "home /wap/index.asp");
    EXPECT_EQ(d.Handle(Get("/wap/echo.asp?q=2")).response.body, "GET 2 /wap/echo.asp");
    EXPECT_EQ(d.Handle(Get("/wap/images/logo.gif")).response.status, 200);
    // Both the page and the picture exist and answered above under /wap/; they are refused here
    // because the path lies outside the home.
    EXPECT_EQ(d.Handle(Get("/echo.asp")).response.status, 404);
    EXPECT_EQ(d.Handle(Get("/images/logo.gif")).response.status, 404);
    // Without the closing slash a browser would resolve the page's relative links against the
    // root, so the answer is a redirect. The query has to survive it: /wap?x=1 becomes /wap/?x=1.
    Reply bare = d.Handle(Get("/wap?x=1"));
    EXPECT_EQ(bare.response.status, 301);
    EXPECT_EQ(bare.response.Header("Location"), "/wap/?x=1");
}

TEST_F(RoutingTest, PagesOneFolderDownRunOnlyWhereTheSiteHasThem) {
    pages_->Add("part/index.asp", [](platform::ScriptingContext& ctx) {
        ctx.Response()->Write("part " + ctx.Request()->ServerVariables("SCRIPT_NAME"));
    });
    // A real file beside the page's path: having a page in a folder must not make the folder's
    // files public.
    site_.dir.Write("part/secret.txt", "not public");
    for (const char* home : {"/", "/wap/"}) {
        // The home is fixed when the dispatcher is made, so each round makes its own. In the
        // second round h + "part/" is "/wap/part/".
        const Dispatcher d = MakeDispatcher(home);
        const std::string h = home;
        // The folder runs as its index page, under the index page's name.
        EXPECT_EQ(d.Handle(Get(h + "part/")).response.body, "part " + h + "part/index.asp");
        // The index page is found in another case too, and the script name keeps the spelling of
        // the request.
        EXPECT_EQ(d.Handle(Get(h + "part/INDEX.asp?x=1")).response.body,
                  "part " + h + "part/INDEX.asp");
        // The redirect keeps both home and query: in the second round /wap/part?x=1 leads to
        // /wap/part/?x=1.
        Reply bare = d.Handle(Get(h + "part?x=1"));
        EXPECT_EQ(bare.response.status, 301) << home;
        EXPECT_EQ(bare.response.Header("Location"), h + "part/?x=1");
        // What is no page there stays what it was: a public file, or nothing.
        EXPECT_EQ(d.Handle(Get(h + "part/other.asp")).response.status, 404);
        EXPECT_EQ(d.Handle(Get(h + "part/secret.txt")).response.status, 404);
        // Pages are looked up one folder down here; a second folder in the path finds nothing,
        // even with a known page name at its end.
        EXPECT_EQ(d.Handle(Get(h + "part/x/index.asp")).response.status, 404);
        EXPECT_EQ(d.Handle(Get(h + "images/logo.gif")).response.status, 200);
        EXPECT_EQ(d.Handle(Get(h + "images")).response.status, 404);
    }
}

TEST_F(RoutingTest, AThrowingPageGivesA500WithoutDetailsAndEndsItsObjects) {
    const Dispatcher d = MakeDispatcher();
    ::testing::internal::CaptureStderr();
    const Reply r = d.Handle(Get("/fail.asp"));
    // This call also ends the capture, so it comes before the checks: their own failure messages
    // must not be counted as log lines.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.response.status, 500);
    // The three searches cover the error's message, the output written before the throw and the
    // error's source. The first of them must turn up in the log instead.
    EXPECT_EQ(r.response.body.find("secret_column"), std::string::npos);
    EXPECT_EQ(r.response.body.find("half a page"), std::string::npos);
    EXPECT_EQ(r.response.body.find("ICore"), std::string::npos);
    // The page created two probes before it threw, so a count below 2 would mean that an object
    // was left without its end event.
    EXPECT_EQ(EventProbe::ended, 2);
    // One line naming the page and the error.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("fail.asp"), std::string::npos) << log;
    EXPECT_NE(log.find("secret_column"), std::string::npos) << log;
}

TEST_F(RoutingTest, RedirectEndsAPageNormally) {
    const Dispatcher d = MakeDispatcher();
    const Reply r = d.Handle(Get("/go.asp"));
    EXPECT_EQ(r.response.status, 302);
    // The target is sent just as the page gave it, as a relative address, with no host or home put
    // in front.
    EXPECT_EQ(r.response.Header("Location"), "index.asp");
    EXPECT_EQ(EventProbe::started, 1);
    EXPECT_EQ(EventProbe::ended, 1);
}

TEST_F(RoutingTest, PublicFilesAreServedWithTheirType) {
    Age({"images/logo.gif", "images/image/20240101/1F.JPG"});
    const Dispatcher d = MakeDispatcher();
    // The sizes are those of the texts written in SetUp. In the third case %31 decodes to "1", so
    // it names the same file as the second and must give the same 10 bytes. The capital JPG also
    // shows that the type is found without regard to case.
    const struct {
        const char* target;
        const char* type;
        uint64_t size;
    } cases[] = {
        {"/images/logo.gif", "image/gif", 11},
        {"/images/image/20240101/1F.JPG", "image/jpeg", 10},
        {"/images/image/20240101/%31F.JPG", "image/jpeg", 10},
        {"/jsnx/jsnx.js", "application/javascript", 14},
    };
    for (const auto& c : cases) {
        // Twice: the first answer reads the file, the second comes from the bytes kept of the
        // files that stood still (jsnx.js has just been written, and is read each time).
        for (int round = 0; round < 2; ++round) {
            const Reply r = d.Handle(Get(c.target));
            EXPECT_EQ(r.response.status, 200) << c.target;
            EXPECT_EQ(r.response.Header("Content-Type"), c.type) << c.target;
            // BodyOf hides whether the answer holds kept bytes or an open file, so one check
            // serves both rounds.
            EXPECT_EQ(BodyOf(r).size(), c.size) << c.target;
            EXPECT_EQ(r.response.Header("X-Content-Type-Options"), "nosniff") << c.target;
            EXPECT_FALSE(r.response.Header("Last-Modified").empty()) << c.target;
        }
    }
}

// What is kept of a small file answers only while its name still stands for that very file.
TEST_F(RoutingTest, KeptFilesFollowTheFileUnderTheirName) {
    Age({"images/logo.gif", "images/image/20240101/1F.JPG"});
    const Dispatcher d = MakeDispatcher();
    const fs::path logo = site_.dir / "images/logo.gif";
    // The first answer for an aged file already carries shared bytes. Asserting it makes sure that
    // the rest of the test works on a kept file, not on one read anew for each request.
    ASSERT_TRUE(d.Handle(Get("/images/logo.gif")).shared_body);
    ASSERT_EQ(BodyOf(d.Handle(Get("/images/logo.gif"))), "GIF89a-logo");

    // Rewritten in place with bytes of the same length, then replaced by a new file.
    site_.dir.Write("images/logo.gif", "GIF89a-LOGO");
    // Both texts have 11 bytes, so the length cannot reveal the change; the modified time has
    // moved from 2001 to now.
    EXPECT_EQ(BodyOf(d.Handle(Get("/images/logo.gif"))), "GIF89a-LOGO");
    site_.dir.Write("images/new.gif", "GIF89a new");
    // The new file gets the same modified time as the first logo, and the rename below leaves that
    // time as it is. An equal time must not bring the first logo's bytes back.
    Age({"images/new.gif"});
    fs::rename(site_.dir / "images/new.gif", logo);
    EXPECT_EQ(BodyOf(d.Handle(Get("/images/logo.gif"))), "GIF89a new");
    // Asked twice, so that an answer from newly kept bytes is compared as well as the one that
    // follows the replacement.
    EXPECT_EQ(BodyOf(d.Handle(Get("/images/logo.gif"))), "GIF89a new");

    // A link in its place, and a link in place of a folder on the way, are refused as ever.
    fs::remove(logo);
    // The link has a public name and an existing target, so following it would deliver the
    // configuration.
    fs::create_symlink(site_.dir / "config/config.xml", logo);
    EXPECT_EQ(d.Handle(Get("/images/logo.gif")).response.status, 404);
    // The picture is fetched before its folder moves, so its bytes may already be kept when the
    // path to them changes.
    const std::string dated = BodyOf(d.Handle(Get("/images/image/20240101/1F.JPG")));
    ASSERT_FALSE(dated.empty());
    // The move keeps the very same file, and the link then leads to it under its old path. Looking
    // at the file alone would show no difference; the folders on the way have to be checked too.
    fs::rename(site_.dir / "images/image", site_.dir / "config/image");
    fs::create_symlink(site_.dir / "config/image", site_.dir / "images/image");
    EXPECT_EQ(d.Handle(Get("/images/image/20240101/1F.JPG")).response.status, 404);

    // Gone: 404.
    fs::remove(site_.dir / "images/image");
    // Removing the link left its target in place, so the picture still exists under config but no
    // longer under the name asked for.
    EXPECT_EQ(d.Handle(Get("/images/image/20240101/1F.JPG")).response.status, 404);
}

TEST_F(RoutingTest, NothingOutsideThePublicFoldersIsServed) {
    fs::create_symlink(site_.dir / "config/config.xml", site_.dir / "images/config.gif");
    fs::create_symlink("/etc", site_.dir / "images/etc");
    // The target of this link is itself a public file. It is refused all the same, so being a link
    // is enough, wherever it leads.
    fs::create_symlink(site_.dir / "images/logo.gif", site_.dir / "jsnx/logo.gif");
    const Dispatcher d = MakeDispatcher();
    // Besides private folders, the list tries ways to write a path differently: %2e%2e decodes to
    // "..", %2f to a slash, %5c to a backslash and %00 to a NUL. Dot and empty segments, hidden
    // names, links, folders and a wrong case in the folder name complete it.
    const char* refused[] = {
        "/config/config.xml",
        "/memory/abc.mem",
        "/cache/index.xml",
        "/templet/a.tpl",
        "/data/zavio.db",
        "/index.asp.bak",
        "/images/../config/config.xml",
        "/images/%2e%2e/config/config.xml",
        "/images/..%2fconfig/config.xml",
        "/images/..%5cconfig%5cconfig.xml",
        R"(/images\..\config\config.xml)",
        "/images/logo.gif%00.txt",
        "/images/./logo.gif",
        "/images//logo.gif",
        "/images/.hidden.gif",
        "/images/config.gif",
        "/images/etc/passwd",
        "/jsnx/logo.gif",
        "/images/",
        "/images/image",
        "/Images/logo.gif",
    };
    for (const char* target : refused) {
        const Reply r = d.Handle(Get(target));
        EXPECT_EQ(r.response.status, 404) << target;
        // The status alone would not show that a file had been opened for the answer, so the
        // handle is checked too.
        EXPECT_FALSE(r.file) << target;
        // Several of these targets contain "config", so this also catches an error page that
        // repeats the requested path.
        EXPECT_EQ(r.response.body.find("config"), std::string::npos) << target;
    }
    // A malformed escape and a target that is no path are errors of the request and give 400,
    // while a well-formed path that is not served gives 404. A public file asked for with POST
    // gives 405.
    EXPECT_EQ(d.Handle(Get("/images/%zz.gif")).response.status, 400);
    EXPECT_EQ(d.Handle(Get("*", "OPTIONS")).response.status, 400);
    EXPECT_EQ(d.Handle(Get("/images/logo.gif", "POST")).response.status, 405);
}

TEST_F(RoutingTest, IfModifiedSinceAnswers304) {
    ASSERT_TRUE(platform::fs::SetModifiedTime(site_.dir / "images/logo.gif", 1000000000));
    const Dispatcher d = MakeDispatcher();
    // Sends the same request with a different If-Modified-Since value, so that the header alone
    // decides between 304 and 200.
    auto with_since = [&](const std::string& since) {
        return d.Handle(zv::testing::RequestBuilder("/images/logo.gif")
                            .Header("If-Modified-Since", since)
                            .Build());
    };
    const Reply first = d.Handle(Get("/images/logo.gif"));
    EXPECT_EQ(first.response.Header("Last-Modified"), "Sun, 09 Sep 2001 01:46:40 GMT");
    EXPECT_EQ(with_since("Sun, 09 Sep 2001 01:46:40 GMT").response.status, 304);
    // The date is one second later than the file's, so the file has not changed since then. It is
    // also written in the older form, where the year 01 must be read as 2001.
    EXPECT_EQ(with_since("Sunday, 09-Sep-01 01:46:41 GMT").response.status, 304);
    EXPECT_EQ(with_since("Sun Sep  9 01:46:40 2001").response.status, 304);
    // One second earlier than the file's time: the file is newer than the client's copy and is
    // sent in full.
    EXPECT_EQ(with_since("Sun, 09 Sep 2001 01:46:39 GMT").response.status, 200);
    // A date that cannot be read is ignored, as if the header had not been sent, rather than
    // answered with an error.
    EXPECT_EQ(with_since("yesterday").response.status, 200);
}

TEST(HttpDates, ParseWhatTheyFormat) {
    EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The three accepted forms, with a four-digit year, with a two-digit year and with the year
    // last, must all give the same number of seconds. Formatting uses the first of them.
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
    // Each text breaks one rule: empty, no GMT at the end, an unknown month, day 32, hour 25.
    // Out-of-range parts must be refused, not carried over into the next month or day.
    for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Foo 1994 08:49:37 GMT",
                            "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT"}) {
        EXPECT_FALSE(ParseHttpDate(bad)) << bad;
    }
}

TEST(ContentTypes, ByExtension) {
    // The extension is compared without regard to case, as a.PNG shows. A name without one gets
    // the general binary type, and so does a.html, which has no type of its own here.
    const std::pair<const char*, const char*> cases[] = {
        {"a.gif", "image/gif"},
        {"a.PNG", "image/png"},
        {"a.jpeg", "image/jpeg"},
        {"a.bmp", "image/bmp"},
        {"a.wbmp", "image/vnd.wap.wbmp"},
        {"qd.css", "text/css"},
        {"x.ico", "image/x-icon"},
        {"r.mid", "audio/midi"},
        {"r.amr", "audio/amr"},
        {"r.mp3", "audio/mpeg"},
        {"v.3gp", "video/3gpp"},
        {"s.jar", "application/java-archive"},
        {"s.jad", "text/vnd.sun.j2me.app-descriptor"},
        {"t.txt", "text/plain"},
        {"noext", "application/octet-stream"},
        {"a.html", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(ContentTypeOf(name), type) << name;
}

TEST(StartupSettings, ArePlacedUnderTheSystemsKeys) {
    zv::testing::TempDir tmp;
    InitOptions init;
    init.root = tmp / "site";
    init.source = zv::testing::SourceDir() + "/site";
    init.admin_password = "secret-for-test";
    InitSite(init);
    zv::testing::TempDir& root = tmp;
    // Written after InitSite, because init refuses a root that is not empty, and before
    // PlaceStartupSettings, which reads it. The non-ASCII name checks that UTF-8 text survives the
    // loading.
    root.Write("site/config/templet.xml",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><templet><t name=\"默认\"/></templet>");
    platform::Application app;
    StartupOptions options;
    options.root = init.root;
    // Given without a closing slash on purpose: the setting is expected below as "/wap/".
    options.home = "/wap";
    PlaceStartupSettings(app, options);
    // No connection is set in the options, so the address is built from the root and names the
    // database that InitSite made there.
    EXPECT_EQ(app.Get(shared::GetAppCacheKey("Zavio.Connection")).AsString(),
              "sqlite:" + init.root + "/data/zavio.db");
    const Variant type = app.Get(shared::GetAppCacheKey("Zavio.DataType"));
    // The stored type is checked apart from the value, because AsInt32 alone would not show which
    // numeric type was placed.
    EXPECT_EQ(type.Type(), platform::VarType::kLong);
    EXPECT_EQ(type.AsInt32(), 3);
    EXPECT_EQ(app.Get(shared::GetAppCacheKey("Zavio.Home")).AsString(), "/wap/");
    EXPECT_EQ(app.Get(shared::GetAppCacheKey("Zavio.Timeout")).AsInt32(), 60);
    auto templet =
        app.Get(shared::GetAppCacheKey("Zavio.Templet")).ObjectAs<platform::xml::Document>();
    // Stops the test here if the setting holds no XML document, since the next line follows the
    // pointer.
    ASSERT_TRUE(templet);
    EXPECT_NE(templet->Xml().find("默认"), std::string::npos);
    EXPECT_TRUE(app.Get(shared::GetAppCacheKey("Zavio.Table")).IsArray());
    EXPECT_EQ(app.Get(shared::GetAppCacheKey("Zavio.Env.Day")).AsArray()(2).AsInt32(),
              0);  // no members yet
    EXPECT_EQ(app.Get(shared::GetAppCacheKey("Zavio.Env.Minute")).AsArray()(0).AsInt32(), 0);
}

TEST(StartupSettings, RefuseASiteWithoutSchemaOrDatabase) {
    zv::testing::TempDir tmp;
    platform::Application app;
    StartupOptions options;
    // The bare temporary folder has not been through InitSite, so there is no schema to read.
    options.root = tmp.path();
    EXPECT_THROW(PlaceStartupSettings(app, options), std::exception);  // no schema file

    InitOptions init;
    init.root = tmp / "site";
    init.source = zv::testing::SourceDir() + "/site";
    init.admin_password = "secret-for-test";
    InitSite(init);
    options.root = init.root;
    // An explicit connection takes the place of the one built from the root. The root itself is
    // complete this time, so the database is the one thing that can fail.
    options.connection = "sqlite:" + (tmp / "missing/zavio.db");
    try {
        PlaceStartupSettings(app, options);
        // Reached if nothing was thrown. A try block is used instead of EXPECT_THROW because the
        // message is examined as well: it has to tell the operator that the database is at fault.
        ADD_FAILURE() << "a missing database was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("database"), std::string::npos) << e.what();
    }
}

// Runs the program's entry point in this process and gives its exit status: in these tests 0 for
// success, 1 for a command that failed and 2 for a command line that was refused.
int RunMain(std::vector<std::string> args) {
    args.insert(args.begin(), "zavio");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    // The pointers refer to the strings in args, so the program name must be inserted before this
    // loop and args left unchanged until Main returns.
    for (const auto& a : args) argv.push_back(a.c_str());
    return Main(static_cast<int>(argv.size()), argv.data());
}

TEST(ZavioInit, MakesASiteRootAndRefusesASecondTime) {
    zv::testing::TempDir tmp;
    const std::string root = tmp / "site";
    const std::string source = zv::testing::SourceDir() + "/site";
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunMain({"init", "--root", root, "--source", source}), 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // A generated password is shown once, and only its digest is stored.
    const std::size_t at = printed.find("password ");
    ASSERT_NE(at, std::string::npos) << printed;
    // Takes the word after "password ", which is 9 characters long. With "password abc12 x" at 0,
    // the word starts at 9, the next space is at 14, and 14 - 9 gives the 5 characters "abc12".
    const std::string password = printed.substr(at + 9, printed.find(' ', at + 9) - at - 9);
    platform::db::Connection db;
    db.Open("sqlite:" + root + "/data/zavio.db");
    auto admin = db.Execute("SELECT Passwd FROM ZAVIO_ADMIN");
    ASSERT_FALSE(admin->Eof());
    // Hashing the printed password and comparing it with the stored value ties the two together:
    // the password shown is the one that will log in.
    EXPECT_EQ(admin->Field(0).AsString(), shared::GetMD5(Variant(password)));
    EXPECT_FALSE(db.Execute("SELECT UserId FROM ZAVIO_USER WHERE UserId=10000000")->Eof());
    db.Close();
    for (const char* folder : kSiteFolders)
        EXPECT_TRUE(fs::is_directory(root + "/" + folder)) << folder;
    platform::xml::Document config;
    ASSERT_TRUE(config.Load(root + "/config/config.xml"));
    EXPECT_EQ(config.ChildText("AllowImage"), "gif|jpg|jpeg|png|bmp|wbmp");
    EXPECT_EQ(config.ChildText("AllowRing"), "mid|midi|amr|mp3|wav|mmf");
    EXPECT_EQ(config.ChildText("AllowVideo"), "3gp|mp4");
    EXPECT_EQ(config.ChildText("AllowSoft"), "jar|jad|sis|zip");
    EXPECT_EQ(config.ChildText("KeepWidth"), "176");
    EXPECT_EQ(config.ChildText("KeepHeight"), "208");
    // A missing element and an empty one both become an empty string here, so either fails the
    // check.
    EXPECT_FALSE(config.ChildText("SiteName").value_or("").empty());
    // Only the new root is left: the folder it was built in is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

    // Stands for data of a site in use: the second init must fail and leave this file as it is,
    // which the last line of the test verifies.
    tmp.Write("site/memory/keep.mem", "a visitor");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunMain({"init", "--root", root, "--source", source}), 1);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("not empty"), std::string::npos) << message;
    EXPECT_EQ(platform::fs::ReadFile(root + "/memory/keep.mem"), "a visitor");
}

TEST(ZavioInit, AcceptsAnEmptyFolderAndRefusesABadSource) {
    zv::testing::TempDir tmp;
    // The root may exist already as long as it holds nothing; the test above covers a root with
    // content.
    fs::create_directories(tmp / "empty");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(
        RunMain({"init", "--root", tmp / "empty", "--source", zv::testing::SourceDir() + "/site"}),
        0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_regular_file(tmp / "empty/config/config.xml"));

    ::testing::internal::CaptureStderr();
    // The command line is well formed, but the source folder does not exist, so this counts as a
    // failed command with status 1. The last check makes sure that no root was left behind.
    EXPECT_EQ(RunMain({"init", "--root", tmp / "other", "--source", tmp / "nothing"}), 1);
    EXPECT_EQ(RunMain({"init"}), 2);
    // From here on a single argument is wrong in each call: a listen address without a port, a
    // home without its leading slash, a proxy that is no address, an unknown time zone. Status 2
    // shows that the command line was refused.
    EXPECT_EQ(RunMain({"serve", "--root", tmp / "empty", "--listen", "127.0.0.1"}), 2);
    EXPECT_EQ(
        RunMain({"serve", "--root", tmp / "empty", "--listen", "127.0.0.1:0", "--home", "wap"}), 2);
    EXPECT_EQ(RunMain({"serve", "--root", tmp / "empty", "--listen", "127.0.0.1:0",
                       "--trusted-proxy", "proxy"}),
              2);
    EXPECT_EQ(RunMain({"serve", "--root", tmp / "empty", "--listen", "127.0.0.1:0", "--timezone",
                       "Mars/Base"}),
              2);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(tmp / "other"));
}

}  // namespace
}  // namespace zv::server

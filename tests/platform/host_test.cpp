// The host objects: request collections, response, path mapping, the Application store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "testing.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/registry.hpp"

namespace zv::platform {
namespace {

using testing::RequestBuilder;

// Exercises the objects a page talks to, mostly built directly instead of through a running site:
// a Request from RequestBuilder, a Response read back through Finish, a Server from a SiteInfo.
// Text is converted by code page on its way in and out, so several tests switch between the
// default and 65001 and compare bytes. The Application tests run real threads, ordered by latches,
// flags and SetWithin. They check that Lock holds back writers on other threads while readers go
// on, and that a Reading can later be compared with the store.
TEST(Request, CollectionsIgnoreCaseAndJoinRepeatedNames) {
    Request r(RequestBuilder("/a.asp?Id=1&id=2&x=%D6%D0&e=&u=%u4E2D+b")
                  .Header("Cookie", "MEMID=abc; other=1")
                  .Header("Accept", "text/vnd.wap.wml")
                  .Build(),
              "/a.asp");
    // Id=1 and id=2 fall under one name, and their values join in the order they were sent.
    EXPECT_EQ(r.QueryString().Get("ID"), "1, 2");
    EXPECT_EQ(r.QueryString().Get("x"), "中");  // code page 936 by default
    // A name sent with an empty value is present, which Has tells apart from a name not sent.
    EXPECT_TRUE(r.QueryString().Has("e"));
    EXPECT_FALSE(r.QueryString().Has("missing"));
    // %u4E2D names a UTF-16 unit, so it needs no code page, and the plus sign becomes a blank.
    EXPECT_EQ(r.QueryString().Get("u"), "中 b");
    EXPECT_EQ(r.Cookies().Get("memid"), "abc");
    EXPECT_EQ(r.ServerVariables("HTTP_ACCEPT"), "text/vnd.wap.wml");
    EXPECT_EQ(r.ServerVariables("query_string"), "Id=1&id=2&x=%D6%D0&e=&u=%u4E2D+b");
    EXPECT_EQ(r.ServerVariables("SCRIPT_NAME"), "/a.asp");
    // The collection has already been read in the default code page, so the change must cause the
    // raw query to be decoded anew. In UTF-8 the byte D6 needs a continuation byte and D0 is not
    // one, so each gives its own replacement character.
    r.SetCodePage(65001);
    EXPECT_EQ(r.QueryString().Get("x"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Request, UrlDecodeInUtf8KeepsEveryCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(UrlDecode("%F0%9F%98%80%E4%B8%AD", 65001), "\xF0\x9F\x98\x80中");
    // FF can't occur in UTF-8 and gives one replacement character. C0 80 is an overlong form, and
    // each of its two bytes gives one.
    EXPECT_EQ(UrlDecode("a%FFb%C0%80c", 65001), "a" + r + "b" + r + r + "c");
    // The surrogates D83D and DE00 must be joined into the single character U+1F600, written as
    // the four bytes F0 9F 98 80.
    EXPECT_EQ(UrlDecode("%u0041%u4E2D+%uD83D%uDE00", 65001), "A中 \xF0\x9F\x98\x80");
    EXPECT_EQ(UrlDecode("%u0041%u4E2D", 936), "A中");
    // A high surrogate with no low one after it can't be encoded, so it becomes a replacement
    // character and the text goes on.
    EXPECT_EQ(UrlDecode("%uD800x", 65001), r + "x");
    EXPECT_EQ(UrlDecode("x%2y%zz", 65001), "x%2y%zz");  // kept as written
}

TEST(Request, FormAndBinaryReadExcludeEachOther) {
    Request form(RequestBuilder("/p.asp").Method("POST").Body("a=1&b=%E4%B8%AD").Build(), "");
    form.SetCodePage(65001);
    EXPECT_EQ(form.Form().Get("b"), "中");
    int32_t n = 4;
    // The body was already taken as a form, so it can't be read as bytes any more.
    EXPECT_THROW(form.BinaryRead(n), ComError);

    Request raw(
        RequestBuilder("/p.asp").Method("POST").Body("0123456789", "multipart/form-data").Build(),
        "");
    EXPECT_EQ(raw.TotalBytes(), 10);
    n = 4;
    EXPECT_EQ(raw.BinaryRead(n), Bytes({'0', '1', '2', '3'}));
    // The argument works both ways: it brings the number of bytes wanted and returns the number
    // delivered. Of 10 bytes, 4 are gone, so asking for 100 gives 6 and sets n to 6.
    n = 100;
    EXPECT_EQ(raw.BinaryRead(n).size(), 6u);
    EXPECT_EQ(n, 6);
    EXPECT_THROW(raw.Form(), ComError);
}

// A body that waited in a file reads as one in memory; a body left unread tells its length and
// gives no bytes.
TEST(Request, BodyInAFileOrLeftUnread) {
    testing::TempDir dir;
    std::shared_ptr<BodyFile> file = BodyFile::Create(dir.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Append("a=1&b="));
    // The body is split just before the value of b, so the two pieces must be read as one text.
    // Their 6 and 9 bytes make up the 15 expected below.
    ASSERT_TRUE(file->Append("%E4%B8%AD"));
    HttpRequest http = RequestBuilder("/p.asp")
                           .Method("POST")
                           .Body("", "application/x-www-form-urlencoded")
                           .Build();
    // Both Requests below are made from this one http, so reading the file through the first must
    // not use it up for the second. Two are needed because one Request gives either the form or
    // the bytes.
    http.body_file = file;
    Request form(http, "");
    form.SetCodePage(65001);
    EXPECT_EQ(form.TotalBytes(), 15);
    EXPECT_EQ(form.ServerVariables("CONTENT_LENGTH"), "15");
    EXPECT_EQ(form.Form().Get("b"), "中");
    Request raw(http, "");
    int32_t n = 4;
    EXPECT_EQ(raw.BinaryRead(n), Bytes({'a', '=', '1', '&'}));
    n = 100;
    EXPECT_EQ(raw.BinaryRead(n).size(), 11u);
    EXPECT_EQ(n, 11);
    // All 15 bytes are taken, so a further read gives an empty result and does not throw.
    EXPECT_TRUE(raw.BinaryRead(n).empty());

    HttpRequest refused = RequestBuilder("/p.asp").Method("POST").Build();
    // The first factor is 64 bits wide so that the whole product is computed that way; 40 GiB
    // would overflow an int.
    refused.unread_body_length = uint64_t{40} * 1024 * 1024 * 1024;
    Request unread(refused, "");
    EXPECT_EQ(unread.TotalBytes(), 2147483647);  // beyond 32 bits: the largest it can say
    n = 10;
    EXPECT_TRUE(unread.BinaryRead(n).empty());
    // The count returns as 0, so a page that loops until nothing is read will stop despite the
    // large TotalBytes.
    EXPECT_EQ(n, 0);
}

TEST(Response, WritesInItsCodePageAndSendsCookies) {
    Response r;
    r.Write("中");
    // Text is encoded at the moment of Write, so this change leaves the earlier output alone. The
    // body ends up as D6 D0 from the first Write and E4 B8 AD from the second.
    r.SetCodePage(65001);
    r.Write("中");
    // The reference leads into the response, so fields set after this call still reach the
    // Set-Cookie header.
    Cookie& c = r.Cookies("MEMID");
    c.value = "ABC";
    c.path = "/";
    c.http_only = true;
    c.same_site = "Lax";
    const HttpResponse out = r.Finish();
    EXPECT_EQ(out.body, "\xD6\xD0\xE4\xB8\xAD");
    EXPECT_EQ(out.Header("Set-Cookie"), "MEMID=ABC; path=/; HttpOnly; SameSite=Lax");
    // Redirect leaves the page by throwing. Status and Location are set before that, as the two
    // Finish calls after it show.
    EXPECT_THROW(r.Redirect("/x.asp"), ResponseEnded);
    EXPECT_EQ(r.Finish().status, 302);
    EXPECT_EQ(r.Finish().Header("Location"), "/x.asp");
    // A line break inside a value would start another header, so the value is refused.
    EXPECT_THROW(r.AddHeader("X", "a\r\nSet-Cookie: evil"), ComError);
}

TEST(ScriptStringEncode, KeepsTheTextInsideItsDoubleQuotedLiteral) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        {"无错误", "无错误"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", R"(say \"hi\")"},
        {"one\r\ntwo", "one\\r\\ntwo"},
        {"</script><script>alert(1)</script>",
         R"(\u003C/script>\u003Cscript>alert(1)\u003C/script>)"},
        {"<!-- x", "\\u003C!-- x"},
        {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
        {"it's", "it's"},
        {"\xE2\x80", "\xE2\x80"},  // a cut character stays as it is
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptStringEncode(c.text), c.encoded) << c.text;
}

TEST(PercentEncode, KeepsOnlyLettersDigitsAndThreeMarks) {
    EXPECT_EQ(PercentEncode("Az09-_."), "Az09-_.");
    // A blank becomes %20 here, whereas UrlEncode writes a plus sign. The tilde is escaped too.
    EXPECT_EQ(PercentEncode("a b+c&d=e/f%g~"), "a%20b%2Bc%26d%3De%2Ff%25g%7E");
    EXPECT_EQ(PercentEncode("铃声.mid"), "%E9%93%83%E5%A3%B0.mid");
    // The explicit length is needed because the zero byte would otherwise end the text. Encoding
    // goes byte by byte, so bytes that form no character are escaped as well.
    EXPECT_EQ(PercentEncode(std::string("\0\xFF", 2)), "%00%FF");
}

TEST(UrlEncode, KeepsOnlyLettersAndDigitsAndWritesABlankAsPlus) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Unlike PercentEncode, this one escapes the hyphen, underscore and dot too. The last case is
    // the largest growth possible: 40 input bytes, each turned into three, give 120.
    const Case cases[] = {
        {"", ""},
        {"MEMID", "MEMID"},
        {"$(CoopId)", "%24%28CoopId%29"},
        {"a b", "a+b"},
        {"-_.~*'!", "%2D%5F%2E%7E%2A%27%21"},
        {"/staple.asp?StapleId=5&x=1", "%2Fstaple%2Easp%3FStapleId%3D5%26x%3D1"},
        {"铃声", "%E9%93%83%E5%A3%B0"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
        {std::string(40, '%'),
         [] {
             std::string out;
             for (int i = 0; i < 40; ++i) out += "%25";
             return out;
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;
}

TEST(Server, MapPathStaysUnderTheSiteRoot) {
    auto site = std::make_shared<SiteInfo>();
    site->root = "/srv/site";
    site->virtual_root = "/wap/";
    Server s(site, nullptr);
    EXPECT_EQ(s.MapPath("/wap/config/config.xml"), "/srv/site/config/config.xml");
    EXPECT_EQ(s.MapPath("/wap/"), "/srv/site");
    EXPECT_EQ(s.MapPath("images\\a.gif"), "/srv/site/images/a.gif");
    // A parent step is allowed as long as the result stays under the root; here it only undoes
    // "a".
    EXPECT_EQ(s.MapPath("/wap/a/../b.xml"), "/srv/site/b.xml");
    // "a/../../x" goes down one level and up two, so it leaves the root. "/other/x" lies outside
    // the virtual root. Parts made of dots and blanks, such as "..." and ". .", are refused as
    // well, and so is a drive letter.
    for (const char* bad : {"/wap/../etc/passwd", "..\\x", "/other/x", "a/../../x", "/wap/...",
                            "c:\\x", "/wap/a/. ./b"}) {
        EXPECT_THROW(s.MapPath(bad), ComError) << bad;
    }
}

struct Probe : Object, PageObject {
    // Shared by all probes because CreateObject builds them by name and the test never holds them
    // itself. It must point at a live vector before the first probe is started or ended.
    static inline std::vector<std::string>* log = nullptr;
    std::string name;
    explicit Probe(std::string n) : name(std::move(n)) {}
    void OnStartPage(const ScriptingContext&) override { log->push_back("start " + name); }
    void OnEndPage() override { log->push_back("end " + name); }
};

TEST(ScriptingContext, EndsCreatedObjectsInReverseOrder) {
    std::vector<std::string> log;
    Probe::log = &log;
    RegisterClass("Test.First", [] { return std::make_shared<Probe>("first"); });
    RegisterClass("Test.Second", [] { return std::make_shared<Probe>("second"); });
    testing::TestSite site;
    auto ctx = site.Context(RequestBuilder().Build());
    // Registered as "Test.First" and asked for in lower case: class names are found regardless of
    // case.
    ctx->Server()->CreateObject("test.first");
    ctx->Server()->CreateObject("TEST.SECOND");
    // The failed creation must leave no trace, so the log below still holds exactly the four
    // entries of the two real objects.
    EXPECT_THROW(ctx->Server()->CreateObject("Test.Missing"), ComError);
    ctx->EndPage();
    EXPECT_EQ(log,
              (std::vector<std::string>{"start first", "start second", "end second", "end first"}));
}

TEST(Application, LockGivesOnePageTheRightToChange) {
    Application app;
    app.Set("Count", Variant(0));
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // Get and Set are two separate steps, so they need the Lock around them. Without
                // it two threads could both read 7 and both write 8, losing one count. With it, 8
                // threads of 500 rounds reach 4000.
                app.Lock();
                const int32_t v = app.Get("count").AsInt32();
                app.Set("COUNT", Variant(v + 1));
                app.UnLock();
                (void)app.Get("other");
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(app.Get("count").AsInt32(), 4000);
    app.Remove("count");
    EXPECT_TRUE(app.Get("count").IsEmpty());
}

// True when the flag is set before the time is up. Where a flag must stay unset, a correct store
// always passes; a faulty one is caught as long as its write runs within the time.
bool SetWithin(const std::atomic<bool>& flag, std::chrono::milliseconds time) {
    // The steady clock is used because it does not jump when the system time is set.
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        if (flag.load()) return true;
        std::this_thread::yield();
    }
    // One last look, since this thread may have been suspended past the deadline while the flag
    // was being set.
    return flag.load();
}

TEST(Application, AnotherPagesLockHoldsEveryWriteButNoRead) {
    using namespace std::chrono_literals;
    struct Case {
        const char* write;
        std::function<void(Application&)> run;
        std::function<void(const Application&)> check;  // after the holder let go
    };
    const std::vector<Case> cases = {
        {"Set", [](Application& a) { a.Set("kept", Variant("writer")); },
         [](const Application& a) { EXPECT_EQ(a.Get("KEPT").AsString(), "writer"); }},
        {"Update",
         [](Application& a) {
             // The result depends on when the writer gets in. After the holder it sees "holder"
             // and makes "holder+writer"; during the Lock it would have started from "before".
             a.Update("Kept", [](const Variant& v) { return Variant(v.AsString() + "+writer"); });
         },
         [](const Application& a) { EXPECT_EQ(a.Get("kept").AsString(), "holder+writer"); }},
        {"Remove", [](Application& a) { a.Remove("KEPT"); },
         [](const Application& a) { EXPECT_TRUE(a.Get("kept").IsEmpty()); }},
        {"RemoveAll", [](Application& a) { a.RemoveAll(); },
         [](const Application& a) { EXPECT_TRUE(a.Keys().empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        Application app;
        app.Set("Kept", Variant("before"));
        // Two levels are taken on purpose, so that the single UnLock further down leaves one in
        // place.
        app.Lock();
        app.Lock();
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
        std::thread writer([&] {
            // Set just before the write. Until the writer thread is known to run, a done flag that
            // stays unset would prove nothing.
            started = true;
            c.run(app);
            done = true;
        });
        while (!started) std::this_thread::yield();

        Variant seen;
        // The read runs on another thread and is joined while the Lock is held, so a Get that
        // waited for the Lock would hang the test here.
        std::thread reader([&] { seen = app.Get("kept"); });
        reader.join();
        EXPECT_EQ(seen.AsString(), "before");
        EXPECT_FALSE(SetWithin(done, 50ms));

        // The holder writes inside its own Lock; one UnLock of two, or another thread's
        // UnLock, lets nobody in.
        app.Set("KEPT", Variant("holder"));
        app.UnLock();
        std::thread([&] {
            app.UnLock();
            app.UnLockAll();
        }).join();
        EXPECT_FALSE(SetWithin(done, 50ms));
        EXPECT_EQ(app.Get("kept").AsString(), "holder");

        // The second UnLock ends the last level and lets the writer in. The check has to wait for
        // join, when the write is complete.
        app.UnLock();
        writer.join();
        c.check(app);
    }
}

TEST(Application, UnLockAllReleasesEveryLevel) {
    Application app;
    std::latch locked(1);
    std::latch released(1);
    std::atomic<bool> done{false};
    // The lock belongs to a thread, so the same thread has to take the three levels and release
    // them. The latch "locked" tells that all are held, and "released" keeps them held until the
    // writer has been seen waiting.
    std::thread holder([&] {
        app.Lock();
        app.Lock();
        app.Lock();
        locked.count_down();
        released.wait();
        app.UnLockAll();
    });
    locked.wait();
    std::thread writer([&] {
        app.Set("a", Variant(1));
        done = true;
    });
    EXPECT_FALSE(SetWithin(done, std::chrono::milliseconds(50)));
    released.count_down();
    writer.join();
    holder.join();
    EXPECT_EQ(app.Get("A").AsInt32(), 1);
    // Free again: this thread's Lock is granted at once.
    app.Lock();
    app.Set("a", Variant(2));
    app.UnLockAll();
    app.UnLock();  // nothing held: no error
    EXPECT_EQ(app.Get("a").AsInt32(), 2);
}

TEST(Application, UpdateChangesInOneStep) {
    Application app;
    // Absent: the change sees the empty value; nothing returned leaves the entry absent.
    EXPECT_TRUE(app.Update("n",
                           [](const Variant& v) -> std::optional<Variant> {
                               EXPECT_TRUE(v.IsEmpty());
                               return std::nullopt;
                           })
                    .IsEmpty());
    EXPECT_TRUE(app.Keys().empty());
    // Update returns the value the entry has after the step. That is the new 5 here, and the same
    // 5 on the next line, where nullopt keeps the entry.
    EXPECT_EQ(app.Update("n", [](const Variant&) { return Variant(5); }).AsInt32(), 5);
    EXPECT_EQ(app.Update("N", [](const Variant&) { return std::nullopt; }).AsInt32(), 5);

    // Increments from many threads, among pages that hold Lock to write other entries and
    // pages that only read, all count.
    constexpr int kThreads = 8;
    constexpr int kSteps = 2000;
    // One place for each of the 8 counters, plus the locker and the reader. The number must match
    // the threads that arrive, or they would wait for ever.
    std::latch start(kThreads + 2);
    std::atomic<bool> stop{false};
    std::vector<std::thread> counters;
    counters.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        counters.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kSteps; ++i) {
                // No Lock is needed around this, because Update reads and writes the entry as one
                // step.
                app.Update("n", [](const Variant& v) { return Variant(v.AsInt32() + 1); });
            }
        });
    }
    std::thread locker([&] {
        start.arrive_and_wait();
        for (int i = 0; !stop; ++i) {
            app.Lock();
            app.Set("other", Variant(i));
            app.UnLock();
        }
    });
    std::thread reader([&] {
        start.arrive_and_wait();
        int32_t last = 0;
        while (!stop) {
            const int32_t now = app.Get("n").AsInt32();
            // The counter only grows, so a smaller value than the last one seen would mean an old
            // state had come back.
            EXPECT_GE(now, last);
            last = now;
        }
    });
    // The counters are joined before stop is set, so the locker and the reader keep interfering
    // for the whole count. The end value is 5 + 8 * 2000 = 16005.
    for (std::thread& t : counters) t.join();
    stop = true;
    locker.join();
    reader.join();
    EXPECT_EQ(app.Get("n").AsInt32(), 5 + kThreads * kSteps);
}

TEST(Application, KeptReadingHoldsOnlyUntilTheEntryChanges) {
    struct Case {
        const char* name;
        bool present;  // the entry exists when read
        std::function<void(Application&)> write;
        bool unchanged;
    };
    const std::vector<Case> cases = {
        {"nothing written", true, [](Application&) {}, true},
        {"another entry set", true, [](Application& a) { a.Set("other", Variant(1)); }, true},
        {"same value set again", true, [](Application& a) { a.Set("K", Variant("v")); }, false},
        {"updated", true,
         [](Application& a) { a.Update("k", [](const Variant&) { return Variant(2); }); }, false},
        {"update that keeps it", true,
         [](Application& a) { a.Update("k", [](const Variant&) { return std::nullopt; }); }, true},
        {"removed", true, [](Application& a) { a.Remove("k"); }, false},
        {"removed and set back", true,
         [](Application& a) {
             // The same value comes back, yet the reading no longer holds: what counts is that the
             // entry was written, not whether its value differs.
             const Variant v = a.Get("k");
             a.Remove("k");
             a.Set("k", v);
         },
         false},
        {"all removed", true, [](Application& a) { a.RemoveAll(); }, false},
        {"absent, another entry changed", false, [](Application& a) { a.Set("other", Variant(3)); },
         true},
        {"absent, then added", false, [](Application& a) { a.Set("k", Variant("new")); }, false},
        {"absent, another entry added", false, [](Application& a) { a.Set("fresh", Variant(4)); },
         false},  // any added key ends readings of absent entries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Application app;
        // This entry exists beforehand, so setting it later changes a present key. Setting "fresh"
        // adds a key, which matters to readings of absent entries.
        app.Set("other", Variant(0));
        if (c.present) app.Set("k", Variant("v"));
        const Application::Reading reading = app.Read("k");
        ASSERT_EQ(reading.Value() != nullptr, c.present);
        if (c.present) {
            EXPECT_EQ(reading.Value()->AsString(), "v");
        }
        // Checked before the write too, so that a false result afterwards can only come from that
        // write.
        EXPECT_TRUE(app.Unchanged(reading));
        c.write(app);
        EXPECT_EQ(app.Unchanged(reading), c.unchanged);
    }
}

}  // namespace
}  // namespace zv::platform

// The visitor memory: ids, the memory file, idle limits, the end-of-page rules and the cookie.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

#include "testing.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/registry.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/time.hpp"

namespace zv::runtime {
namespace {

using platform::Variant;
namespace fs = platform::fs;

constexpr const char* kIdA = "ABCDEFGHIJKLMNOPQRSTUVWX";
constexpr const char* kIdB = "0123456789ABCDEFGHIJKLMN";
constexpr const char* kAddr = "10.0.0.7";

// Unix seconds of a local time on the test clock's day, 2008-01-10.
int64_t Clock(int h, int mi, int s) {
    using namespace std::chrono;
    const sys_days day = year{2008} / January / 10;
    return platform::LocalToUnix(
        platform::Date{int64_t{day.time_since_epoch().count()} * 86400 + h * 3600 + mi * 60 + s});
}

bool ValidId(const std::string& id) {
    if (id.size() != 24) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

class MemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("TZ", "Asia/Shanghai", 1);
        ::tzset();
        RegisterClasses();
    }
    void SetUp() override {
        site_.application->Set("VBS_Cache_Zavio_Home", Variant("/"));
        std::filesystem::create_directories(site_.dir / "memory");
        std::filesystem::create_directories(site_.dir / "config");
        now_ = Clock(10, 0, 0);
        platform::SetTimeSourceForTesting([this] { return now_.load(); });
    }
    void TearDown() override { platform::SetTimeSourceForTesting(nullptr); }

    struct Visit {
        std::string cookie{};  // the MEMID cookie sent, if any
        std::string query{};   // the MEMID query parameter sent, if any
        std::string addr = kAddr;
    };
    // One page: the kernel created through the host, the body run with its memory, the page ended.
    template <class F>
    platform::HttpResponse RunPage(const Visit& visit, F body) {
        testing::RequestBuilder builder(visit.query.empty() ? "/index.asp"
                                                            : "/index.asp?MEMID=" + visit.query);
        if (!visit.cookie.empty()) builder.Header("Cookie", "COOKIE=1; MEMID=" + visit.cookie);
        builder.Remote(visit.addr);
        auto ctx = site_.Context(builder.Build());
        auto rt = ctx->Server()->CreateObjectAs<IRuntime>("ZVRuntime.IRuntime");
        EXPECT_TRUE(rt && rt->Memory());
        if (rt && rt->Memory()) body(*rt, *rt->Memory());
        rt.reset();
        ctx->EndPage();
        return ctx->Response()->Finish();
    }
    // The id a page ends up with.
    std::string IdOf(const Visit& visit) {
        std::string id;
        RunPage(visit, [&](IRuntime&, IMemroy& m) { id = m.MemoryId(); });
        return id;
    }
    std::string MemPath(const std::string& id) const {
        return site_.dir / ("memory/" + id + ".mem");
    }
    // A memory file as a page left it, last written at the given clock time.
    void PutMemory(const std::string& id, const std::string& utf8, int64_t written) const {
        site_.dir.Write("memory/" + id + ".mem", platform::ToCodePage(utf8, platform::kCodePageGb));
        ASSERT_TRUE(fs::SetModifiedTime(MemPath(id), written));
    }
    std::string FileText(const std::string& id) const {
        const auto bytes = fs::ReadFile(MemPath(id));
        return bytes ? platform::FromCodePage(*bytes, platform::kCodePageGb) : "<none>";
    }
    static std::vector<std::string> SetCookies(const platform::HttpResponse& r) {
        std::vector<std::string> out;
        for (const auto& [name, value] : r.headers) {
            if (name == "Set-Cookie") out.push_back(value);
        }
        return out;
    }

    testing::TestSite site_;
    std::atomic<int64_t> now_{0};
};

TEST_F(MemoryTest, NewVisitorGetsAnIdAndCookieButNoFileUntilSomethingIsStored) {
    std::string id;
    const auto response = RunPage({}, [&](IRuntime&, IMemroy& m) {
        id = m.MemoryId();
        EXPECT_EQ(m.Content("UserId"), Variant(""));  // "", not the empty value
    });
    EXPECT_TRUE(ValidId(id)) << id;
    EXPECT_EQ(SetCookies(response),
              std::vector<std::string>{"MEMID=" + id + "; path=/; HttpOnly; SameSite=Lax"});
    EXPECT_TRUE(fs::ListFolder(site_.dir / "memory").files.empty());

    RunPage({}, [&](IRuntime&, IMemroy& m) {
        id = m.MemoryId();
        m.SetContent("UserId", Variant(10000000));
        m.SetContent("MsgNew", Variant(2));
        EXPECT_EQ(m.Content("userid"), Variant(10000000));
    });
    EXPECT_EQ(FileText(id), "0;10.0.0.7;userid=10000000;msgnew=2");
    EXPECT_EQ(fs::ModifiedTime(MemPath(id)), now_.load());

    RunPage({.cookie = id}, [&](IRuntime&, IMemroy& m) {
        EXPECT_EQ(m.MemoryId(), id);
        EXPECT_EQ(m.Content("USERID"), Variant("10000000"));  // text on the next page
        EXPECT_EQ(m.Content("msgNew"), Variant("2"));
    });

    // A page deletes no file under an id that it made itself and never wrote: whatever lies
    // there is not this visitor's.
    RunPage({}, [&](IRuntime&, IMemroy& m) {
        id = m.MemoryId();
        PutMemory(id, "0;10.0.0.7;a=1", now_);
        m.SetContent("b", Variant(2));
        m.SetContent("b", Variant(""));
    });
    EXPECT_EQ(FileText(id), "0;10.0.0.7;a=1");
}

TEST_F(MemoryTest, IdsComeUniformlyFromTheThirtySixCharacters) {
    std::set<std::string> ids;
    std::set<char> seen;
    RunPage({}, [&](IRuntime&, IMemroy&) {
        for (int i = 0; i < 500; ++i) {
            auto m = platform::CreateRegisteredObject("ZVRuntime.IMemroy");
            auto memory = std::dynamic_pointer_cast<IMemroy>(m);
            ASSERT_TRUE(memory);
            ASSERT_TRUE(ValidId(memory->MemoryId())) << memory->MemoryId();
            ids.insert(memory->MemoryId());
            seen.insert(memory->MemoryId().begin(), memory->MemoryId().end());
        }
    });
    EXPECT_EQ(ids.size(), 500u);
    EXPECT_EQ(seen.size(), 36u);  // 12000 draws: every letter and digit shows up
}

TEST_F(MemoryTest, MalformedIdsAreRefused) {
    const std::string bad[] = {
        "ABCDEFGHIJKLMNOPQRSTUVW",    // 23
        "ABCDEFGHIJKLMNOPQRSTUVWXY",  // 25
        "ABCDEFGHIJKLMNOPQRSTUVWx",   // lower case
        "ABCDEFGHIJKLMNOPQRSTUVW-",   // hyphen
        "ABCDEFGHIJKLMNOPQRSTUVW中",  // not ASCII
        "ABCDEFGHIJKLMNOPQRSTUV..",   // dots
    };
    for (const std::string& id : bad) {
        PutMemory(id, "0;10.0.0.7;userid=1", now_);
        const std::string got = IdOf({.cookie = id});
        EXPECT_NE(got, id);
        EXPECT_TRUE(ValidId(got)) << got;
        EXPECT_EQ(FileText(id), "0;10.0.0.7;userid=1");
    }
    site_.dir.Write("config/x.mem", "0;10.0.0.7;userid=1");
    EXPECT_NE(IdOf({.cookie = "../config/x"}), "../config/x");
}

TEST_F(MemoryTest, TheCookieGoesBeforeTheQuery) {
    PutMemory(kIdA, "0;10.0.0.7;who=a", now_);
    PutMemory(kIdB, "0;10.0.0.7;who=b", now_);
    RunPage({.cookie = kIdA, .query = kIdB},
            [](IRuntime&, IMemroy& m) { EXPECT_EQ(m.Content("who"), Variant("a")); });
    RunPage({.query = kIdB},
            [](IRuntime&, IMemroy& m) { EXPECT_EQ(m.Content("who"), Variant("b")); });
    // A cookie whose memory is gone is still the one used: the query is not tried.
    const std::string got = IdOf({.cookie = "ZZZZZZZZZZZZZZZZZZZZZZZZ", .query = kIdB});
    EXPECT_NE(got, kIdB);
    EXPECT_NE(got, "ZZZZZZZZZZZZZZZZZZZZZZZZ");
}

TEST_F(MemoryTest, TellsWhetherTheCookieFoundIt) {
    PutMemory(kIdA, "0;10.0.0.7;who=a", now_);
    RunPage({.cookie = kIdA}, [](IRuntime&, IMemroy& m) { EXPECT_TRUE(m.FoundByCookie()); });
    RunPage({.query = kIdA}, [](IRuntime&, IMemroy& m) {
        EXPECT_EQ(m.Content("who"), Variant("a"));
        EXPECT_FALSE(m.FoundByCookie());
        m.Renew();
        EXPECT_TRUE(m.FoundByCookie());
    });
    RunPage({}, [](IRuntime&, IMemroy& m) { EXPECT_FALSE(m.FoundByCookie()); });
}

TEST_F(MemoryTest, AMemoryIsBoundToItsAddress) {
    PutMemory(kIdA, "0;10.0.0.7;userid=5", now_);
    EXPECT_NE(IdOf({.cookie = kIdA, .addr = "10.0.0.8"}), kIdA);
    EXPECT_EQ(FileText(kIdA), "0;10.0.0.7;userid=5");
    EXPECT_EQ(IdOf({.cookie = kIdA}), kIdA);
}

struct IdleCase {
    const char* timeout;  // the "Zavio.Timeout" entry, nullptr for none
    int32_t expires;
    int64_t written;
    int64_t now;
    bool loaded;
};

TEST_F(MemoryTest, IdleLimitsCountMinuteBoundaries) {
    const IdleCase cases[] = {
        {nullptr, 0, Clock(10, 0, 30), Clock(11, 0, 59), true},  // 60 boundaries
        {nullptr, 0, Clock(10, 0, 30), Clock(11, 1, 0), false},  // 61
        {nullptr, 0, Clock(10, 0, 59), Clock(11, 1, 0),
         false},  // 61 boundaries, 60 minutes and 1 second
        {"60", 0, Clock(10, 0, 0), Clock(11, 0, 0), true},
        {"30", 0, Clock(10, 0, 0), Clock(10, 31, 0), false},
        {"30", 0, Clock(10, 0, 0), Clock(10, 30, 59), true},
        {"abc", 0, Clock(10, 0, 0), Clock(10, 0, 59),
         true},  // a timeout of 0: only within the minute
        {"abc", 0, Clock(10, 0, 59), Clock(10, 1, 0), false},
        {nullptr, 5, Clock(10, 0, 0), Clock(10, 5, 59), true},  // its own limit, not the site's
        {nullptr, 5, Clock(10, 0, 0), Clock(10, 6, 0), false},
        {"1", 120, Clock(10, 0, 0), Clock(11, 59, 0), true},
    };
    for (const auto& c : cases) {
        if (c.timeout) {
            site_.application->Set("VBS_Cache_Zavio_Timeout", Variant(c.timeout));
        } else {
            site_.application->Remove("VBS_Cache_Zavio_Timeout");
        }
        PutMemory(kIdA, std::to_string(c.expires) + ";10.0.0.7;k=v", c.written);
        now_ = c.now;
        EXPECT_EQ(IdOf({.cookie = kIdA}) == kIdA, c.loaded)
            << (c.timeout ? c.timeout : "-") << " " << c.expires << " " << c.written << " "
            << c.now;
        if (c.loaded) {
            EXPECT_EQ(fs::ModifiedTime(MemPath(kIdA)), c.now);  // the load restarts the limit
        } else {
            EXPECT_EQ(fs::ModifiedTime(MemPath(kIdA)), c.written);  // left as it was
        }
    }
}

TEST_F(MemoryTest, EachLoadRestartsTheIdleLimit) {
    PutMemory(kIdA, "0;10.0.0.7;k=v", Clock(10, 0, 0));
    for (int hour = 10; hour <= 14; ++hour) {  // one page every 50 minutes keeps it alive
        now_ = Clock(hour, 50, 0);
        EXPECT_EQ(IdOf({.cookie = kIdA}), kIdA) << hour;
    }
}

TEST_F(MemoryTest, ValuesRoundTripThroughTheEscapes) {
    const std::string values[] = {"a;b=c", "张三;李四=王五", "==;;",
                                  "",      "MEM(60)",        "中文 text 123"};
    std::string id;
    RunPage({}, [&](IRuntime&, IMemroy& m) {
        id = m.MemoryId();
        for (std::size_t i = 0; i < std::size(values); ++i)
            m.SetContent("v" + std::to_string(i), Variant(values[i]));
        m.SetContent("literal", Variant("x MEM(59) y"));
        m.SetContent("emoji", Variant("a😀b"));
    });
    EXPECT_EQ(FileText(id),
              "0;10.0.0.7;v0=aMEM(59)bMEM(61)c;v1=张三MEM(59)李四MEM(61)王五;v2=MEM(61)MEM(61)MEM("
              "59)MEM(59);"
              "v4=MEM(60);v5=中文 text 123;literal=x MEM(59) y;emoji=a?b");
    RunPage({.cookie = id}, [&](IRuntime&, IMemroy& m) {
        for (std::size_t i = 0; i < std::size(values); ++i) {
            EXPECT_EQ(m.Content("v" + std::to_string(i)), Variant(values[i])) << i;
        }
        EXPECT_EQ(m.Content("literal"),
                  Variant("x ; y"));  // the escape's own text is read as the escape
        EXPECT_EQ(m.Content("emoji"), Variant("a?b"));  // outside GB2312
    });
}

TEST_F(MemoryTest, DamagedFilesGiveANewMemorySilently) {
    const std::string damaged[] = {"", "0", "99999999999;10.0.0.7;k=v", std::string("\xFF\xFE", 2)};
    for (const std::string& text : damaged) {
        site_.dir.Write(std::string("memory/") + kIdA + ".mem", text);
        ASSERT_TRUE(fs::SetModifiedTime(MemPath(kIdA), now_));
        EXPECT_NE(IdOf({.cookie = kIdA}), kIdA);
    }
    // Fields without "=" are skipped, the rest kept.
    PutMemory(kIdA, "0;10.0.0.7;junk;k=v=w;;", now_);
    RunPage({.cookie = kIdA}, [](IRuntime&, IMemroy& m) {
        EXPECT_EQ(m.MemoryId(), kIdA);
        EXPECT_EQ(m.Content("k"), Variant("v=w"));
    });
}

TEST_F(MemoryTest, EndOfPageRules) {
    // A page that only reads leaves the file as it is (the field without "=" shows a rewrite).
    PutMemory(kIdA, "0;10.0.0.7;junk;a=1;b=2", now_);
    RunPage({.cookie = kIdA}, [](IRuntime&, IMemroy& m) { (void)m.Content("a"); });
    EXPECT_EQ(FileText(kIdA), "0;10.0.0.7;junk;a=1;b=2");

    // Writing the empty value to an absent name still counts as a change.
    RunPage({.cookie = kIdA}, [](IRuntime&, IMemroy& m) { m.SetContent("absent", Variant()); });
    EXPECT_EQ(FileText(kIdA), "0;10.0.0.7;a=1;b=2");

    // Replacing keeps the place; adding goes to the end.
    RunPage({.cookie = kIdA}, [](IRuntime&, IMemroy& m) {
        m.SetContent("C", Variant(3));
        m.SetContent("A", Variant("一"));
    });
    EXPECT_EQ(FileText(kIdA), "0;10.0.0.7;a=一;b=2;c=3");

    // Emptied: deleted at the end of the page.
    RunPage({.cookie = kIdA}, [](IRuntime&, IMemroy& m) {
        m.SetContent("a", Variant(""));
        m.SetContent("b", Variant());
        m.SetContent("c", Variant(platform::kDbNull));
    });
    EXPECT_FALSE(fs::Exists(MemPath(kIdA)));

    // FreeMemory alone deletes at once; with a change after it the file is written again.
    PutMemory(kIdA, "0;10.0.0.7;a=1", now_);
    RunPage({.cookie = kIdA}, [&](IRuntime&, IMemroy& m) {
        m.FreeMemory();
        EXPECT_FALSE(fs::Exists(MemPath(kIdA)));
        m.FreeMemory();  // nothing left to delete: no error
    });
    EXPECT_FALSE(fs::Exists(MemPath(kIdA)));
    PutMemory(kIdA, "0;10.0.0.7;a=1", now_);
    RunPage({.cookie = kIdA}, [&](IRuntime&, IMemroy& m) {
        m.FreeMemory();
        m.SetContent("b", Variant(2));
    });
    EXPECT_EQ(FileText(kIdA), "0;10.0.0.7;a=1;b=2");

    // Discarded: the file goes whatever the entries hold.
    RunPage({.cookie = kIdA}, [](IRuntime&, IMemroy& m) {
        m.SetExpires(-1);
        m.SetContent("c", Variant(3));
    });
    EXPECT_FALSE(fs::Exists(MemPath(kIdA)));
}

TEST_F(MemoryTest, ExpiresIsKeptInTheFileAndSentWithTheCookie) {
    std::string id;
    auto response = RunPage({}, [&](IRuntime&, IMemroy& m) {
        id = m.MemoryId();
        m.SetContent("userid", Variant(7));
        m.SetExpires(30);
    });
    const std::string expires = shared::FormatDate(platform::UnixToLocal(now_ + 30 * 60), "GMT");
    EXPECT_EQ(SetCookies(response),
              std::vector<std::string>{"MEMID=" + id + "; expires=" + expires +
                                       "; path=/; HttpOnly; SameSite=Lax"});
    EXPECT_EQ(FileText(id), "30;10.0.0.7;userid=7");

    // On a loaded memory the cookie carries the id too, not an empty value.
    response = RunPage({.cookie = id}, [&](IRuntime&, IMemroy& m) { m.SetExpires(10); });
    ASSERT_EQ(SetCookies(response).size(), 1u);
    EXPECT_EQ(SetCookies(response)[0].rfind("MEMID=" + id + "; expires=", 0), 0u)
        << SetCookies(response)[0];
    EXPECT_EQ(FileText(id), "10;10.0.0.7;userid=7");

    // 0 keeps whatever cookie the page has; a negative value sends one that has already expired.
    response = RunPage({.cookie = id}, [&](IRuntime&, IMemroy& m) { m.SetExpires(0); });
    EXPECT_TRUE(SetCookies(response).empty());
    EXPECT_EQ(FileText(id), "0;10.0.0.7;userid=7");
    response = RunPage({.cookie = id}, [&](IRuntime&, IMemroy& m) { m.SetExpires(-5); });
    const std::string past = shared::FormatDate(platform::UnixToLocal(now_ - 5 * 60), "GMT");
    EXPECT_EQ(SetCookies(response), std::vector<std::string>{"MEMID=" + id + "; expires=" + past +
                                                             "; path=/; HttpOnly; SameSite=Lax"});
    EXPECT_FALSE(fs::Exists(MemPath(id)));
}

// A login moves the memory to a new id: the old id finds nothing afterwards, the new one finds
// the same entries, and the cookie names the new id (with the memory's own lifetime).
TEST_F(MemoryTest, RenewMovesTheEntriesToAFreshId) {
    PutMemory(kIdA, "30;10.0.0.7;a=1", now_);
    std::string renewed;
    const auto response = RunPage({.cookie = kIdA}, [&](IRuntime&, IMemroy& m) {
        m.Renew();
        renewed = m.MemoryId();
        EXPECT_FALSE(fs::Exists(MemPath(kIdA)));
        m.SetContent("b", Variant(2));
    });
    EXPECT_TRUE(ValidId(renewed)) << renewed;
    EXPECT_NE(renewed, kIdA);
    const std::string expires = shared::FormatDate(platform::UnixToLocal(now_ + 30 * 60), "GMT");
    EXPECT_EQ(SetCookies(response),
              std::vector<std::string>{"MEMID=" + renewed + "; expires=" + expires +
                                       "; path=/; HttpOnly; SameSite=Lax"});
    EXPECT_EQ(FileText(renewed), "30;10.0.0.7;a=1;b=2");
    EXPECT_NE(IdOf({.cookie = kIdA}), kIdA);

    // Renewed without any other change, the memory is still written under its new id.
    RunPage({.cookie = renewed}, [&](IRuntime&, IMemroy& m) {
        m.Renew();
        EXPECT_FALSE(fs::Exists(MemPath(renewed)));
        renewed = m.MemoryId();
    });
    EXPECT_EQ(FileText(renewed), "30;10.0.0.7;a=1;b=2");
}

TEST_F(MemoryTest, AFailedDeleteOrSaveDoesNotStopTheTeardown) {
    platform::xml::Document saved;
    // A delete that fails: the file's place is taken by a folder during the page, which even root
    // cannot unlink. The page's own FreeMemory sees the error; the end of the page only logs it.
    PutMemory(kIdA, "0;10.0.0.7;a=1", now_);
    RunPage({.cookie = kIdA}, [&](IRuntime& rt, IMemroy& m) {
        std::filesystem::remove(MemPath(kIdA));
        std::filesystem::create_directories(MemPath(kIdA) + "/inner");
        try {
            m.FreeMemory();
            ADD_FAILURE() << "no error";
        } catch (const platform::ComError& e) {
            EXPECT_EQ(e.Number(), platform::err::kPathFileAccess);
            EXPECT_EQ(e.Description().find(kIdA), std::string::npos);  // the id is a secret
        }
        m.SetContent("a", Variant(""));
        rt.SetConfig("SiteName", Variant("after a failed delete"));
    });
    ASSERT_TRUE(saved.Load(site_.dir / "config/config.xml"));
    EXPECT_EQ(saved.ChildText("SiteName"), "after a failed delete");

    // A save that fails: there is no memory folder to write in.
    std::filesystem::remove_all(site_.dir / "memory");
    RunPage({}, [](IRuntime& rt, IMemroy& m) {
        m.SetContent("a", Variant(1));
        rt.SetConfig("SiteName", Variant("after a failed save"));
    });
    ASSERT_TRUE(saved.Load(site_.dir / "config/config.xml"));
    EXPECT_EQ(saved.ChildText("SiteName"), "after a failed save");
}

TEST_F(MemoryTest, ValuesThatHaveNoTextAreRefusedWhenStored) {
    RunPage({}, [](IRuntime&, IMemroy& m) {
        EXPECT_THROW(m.SetContent("list", Variant(platform::Array{Variant(1)})),
                     platform::ComError);
        EXPECT_EQ(m.Content("list"), Variant(""));
    });
}

// Pages of one visitor that run at once: every page finds the memory (a cut file would make a load
// fail and hand out a new id), and a reader never sees a file that does not parse.
TEST_F(MemoryTest, ConcurrentPagesOnOneMemoryAlwaysLeaveAFileThatParses) {
    const std::string name_value = "张三;李四" + std::string(200, 'x');
    // Whole: the fixed head, then entries that each hold "=", the long value never cut.
    auto parses = [&](const std::string& text) {
        const std::string head = "0;10.0.0.7;userid=10000000";
        if (text.rfind(head, 0) != 0) return false;
        std::size_t pos = head.size();
        while (pos < text.size()) {
            if (text[pos] != ';') return false;
            const std::size_t next = std::min(text.find(';', pos + 1), text.size());
            const std::string field = text.substr(pos + 1, next - pos - 1);
            const std::size_t eq = field.find('=');
            if (eq == std::string::npos || eq + 1 == field.size()) return false;
            if (field.substr(0, eq) == "名字" &&
                field.substr(eq + 1) != "张三MEM(59)李四" + std::string(200, 'x')) {
                return false;
            }
            pos = next;
        }
        return true;
    };
    PutMemory(kIdA, "0;10.0.0.7;userid=10000000", now_);
    std::atomic<bool> done{false};
    std::atomic<int> bad_reads{0}, lost{0};
    std::thread reader([&] {
        while (!done) {
            const auto bytes = fs::ReadFile(MemPath(kIdA));
            if (!bytes) {
                ++bad_reads;
                continue;
            }
            if (!parses(platform::FromCodePage(*bytes, platform::kCodePageGb))) ++bad_reads;
        }
    });
    std::vector<std::thread> pages;
    pages.reserve(8);
    for (int t = 0; t < 8; ++t) {
        pages.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                RunPage({.cookie = kIdA}, [&](IRuntime&, IMemroy& m) {
                    if (m.MemoryId() != kIdA || m.Content("userid") != Variant("10000000")) ++lost;
                    m.SetContent("名字", Variant(name_value));
                    m.SetContent("t" + std::to_string(t), Variant(i));
                });
            }
        });
    }
    for (auto& p : pages) p.join();
    done = true;
    reader.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(bad_reads.load(), 0);
    EXPECT_EQ(fs::ListFolder(site_.dir / "memory").files,
              std::vector<std::string>{std::string(kIdA) + ".mem"});
}

}  // namespace
}  // namespace zv::runtime

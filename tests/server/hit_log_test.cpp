// The hit log's writer on both engines: many request threads counting while it writes, and no hit
// lost at a graceful stop; a write the database refuses, kept whole for the next one; the titles a
// row keeps. And the zavio executable, which writes the last hits when it is told to stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "http_client.hpp"
#include "test_database.hpp"
#include "testing.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/server/hit_log.hpp"
#include "zv/server/site_init.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

extern char** environ;

namespace zv::server {
namespace {

namespace db = platform::db;

class HitLogTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(db_);
        runtime::CreateDatabase(
            db_.ConnectionString(),
            runtime::LoadSchema(zv::testing::SourceDir() + "/site/config/schema.txt"),
            {"admin", std::string(32, 'a')});
        for (int id = 1; id <= 4; ++id) {
            Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark) VALUES (" + std::to_string(id) +
                ",'栏目" + std::to_string(id) + "','" + std::to_string(id) + "')");
            Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Mark,Title) VALUES (" +
                std::to_string(id + 10) + ",1,'1','内容" + std::to_string(id) + "')");
        }
        // Every hit of a test falls on one day.
        platform::SetTimeSourceForTesting(
            [] { return int64_t{1711850400}; });  // 2024-03-31 10:00 in Shanghai
    }
    void TearDown() override { platform::SetTimeSourceForTesting(nullptr); }

    void Sql(const std::string& sql) const {
        db_.Connect()->Execute(sql, nullptr, db::kCmdText | db::kExecuteNoRecords);
    }
    std::map<std::string, std::string> Pairs(const std::string& sql) const {
        std::map<std::string, std::string> out;
        auto rs = db_.Connect()->Execute(sql);
        while (!rs->Eof()) {
            out[shared::ToStr(rs->Field(0))] = shared::ToStr(rs->Field(1));
            rs->MoveNext();
        }
        return out;
    }

    zv::testing::TestDatabase db_{GetParam()};
};

TEST_P(HitLogTest, ManyThreadsCountWhileItWritesAndAGracefulStopLosesNoHit) {
    // The writer writes as often as it can, so that writes run between and during the counts.
    HitLog log(HitLogOptions{db_.ConnectionString(), std::chrono::milliseconds(1)});
    constexpr int kThreads = 16;
    constexpr int kRounds = 1500;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            const int32_t member = 50000 + t % 4;  // four members share the threads
            for (int i = 0; i < kRounds; ++i) {
                log.CountStaple(1 + i % 4, member);
                log.CountContent(11 + i % 2, member);
                log.CountStaple(99, member);  // no such section
                if (i % 3 == 0)
                    log.CountMedia("图" + std::to_string(i % 2), HitLog::Media::kDownload, member);
                if (i % 5 == 0) log.CountMedia("图0", HitLog::Media::kView, 0);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    log.Stop();

    const std::string per_title = " GROUP BY Title ORDER BY Title";
    const std::string each = std::to_string(kThreads * kRounds / 4);
    EXPECT_EQ(Pairs("SELECT Title,SUM(Hit) FROM ZAVIO_STAPLE_LOG" + per_title),
              (std::map<std::string, std::string>{
                  {"栏目1", each}, {"栏目2", each}, {"栏目3", each}, {"栏目4", each}}));
    const std::string half = std::to_string(kThreads * kRounds / 2);
    EXPECT_EQ(Pairs("SELECT Title,SUM(Hit) FROM ZAVIO_CONTENT_LOG" + per_title),
              (std::map<std::string, std::string>{{"内容1", half}, {"内容2", half}}));
    EXPECT_EQ(Pairs("SELECT Title,SUM(Download) FROM ZAVIO_MATTER_LOG" + per_title),
              (std::map<std::string, std::string>{{"图0", std::to_string(kThreads * 250)},
                                                  {"图1", std::to_string(kThreads * 250)}}));
    EXPECT_EQ(Pairs("SELECT Title,SUM(Hit) FROM ZAVIO_MATTER_LOG" + per_title),
              (std::map<std::string, std::string>{{"图0", std::to_string(kThreads * 300)},
                                                  {"图1", "0"}}));
    // Each member ran four threads: section hits of real sections only, his downloads, no views.
    const std::string member_sum = std::to_string(4 * kRounds) + "|" + std::to_string(4 * kRounds) +
                                   "|0|" + std::to_string(4 * 500);
    std::map<std::string, std::string> members;
    for (int m = 0; m < 4; ++m) members[std::to_string(50000 + m)] = member_sum;
    EXPECT_EQ(Pairs("SELECT UserId,SUM(SHit)||'|'||SUM(CHit)||'|'||SUM(VHit)||'|'||SUM(DHit) FROM "
                    "ZAVIO_USER_LOG "
                    "GROUP BY UserId"),
              members);
    // However many writes it took: one row per title, and per member, and day.
    for (const char* table : {"ZAVIO_STAPLE_LOG", "ZAVIO_CONTENT_LOG", "ZAVIO_MATTER_LOG"}) {
        const auto counts =
            Pairs(std::string("SELECT COUNT(*),COUNT(DISTINCT Title) FROM ") + table);
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts.begin()->first, counts.begin()->second) << table;
    }
    EXPECT_EQ(Pairs("SELECT COUNT(*),COUNT(DISTINCT UserId) FROM ZAVIO_USER_LOG"),
              (std::map<std::string, std::string>{{"4", "4"}}));
}

TEST_P(HitLogTest, AWriteTheDatabaseRefusesIsKeptWholeForTheNext) {
    HitLog log(HitLogOptions{db_.ConnectionString(), std::chrono::hours(1)});
    log.CountStaple(1, 50001);
    log.CountContent(11, 50001);
    log.CountMedia("图", HitLog::Media::kView, 50001);
    ASSERT_TRUE(log.Flush());

    // The rows cannot be written: nothing of the write stays, all of it comes back.
    Sql("ALTER TABLE ZAVIO_USER_LOG RENAME TO ZAVIO_USER_LOG_AWAY");
    log.CountStaple(1, 50001);
    log.CountStaple(2, 0);
    EXPECT_FALSE(log.Flush());
    // The titles cannot be read either: the counts wait too.
    Sql("ALTER TABLE ZAVIO_STAPLE RENAME TO ZAVIO_STAPLE_AWAY");
    log.CountStaple(1, 50001);
    EXPECT_FALSE(log.Flush());
    EXPECT_EQ(Pairs("SELECT Title,Hit FROM ZAVIO_STAPLE_LOG"),
              (std::map<std::string, std::string>{{"栏目1", "1"}}));

    Sql("ALTER TABLE ZAVIO_STAPLE_AWAY RENAME TO ZAVIO_STAPLE");
    Sql("ALTER TABLE ZAVIO_USER_LOG_AWAY RENAME TO ZAVIO_USER_LOG");
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(Pairs("SELECT Title,Hit FROM ZAVIO_STAPLE_LOG"),
              (std::map<std::string, std::string>{{"栏目1", "3"}, {"栏目2", "1"}}));
    EXPECT_EQ(Pairs("SELECT UserId,SHit||'|'||CHit||'|'||VHit FROM ZAVIO_USER_LOG"),
              (std::map<std::string, std::string>{{"50001", "3|1|1"}}));
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(Pairs("SELECT Title,Hit FROM ZAVIO_STAPLE_LOG"),
              (std::map<std::string, std::string>{{"栏目1", "3"}, {"栏目2", "1"}}));
}

TEST_P(HitLogTest, ARowKeepsTheTitleAsTextTheDatabaseTakes) {
    HitLog log(HitLogOptions{db_.ConnectionString(), std::chrono::hours(1)});
    const std::string long_title(300, 'x');
    log.CountMedia("It's 'quoted'", HitLog::Media::kView, 0);
    log.CountMedia(long_title, HitLog::Media::kView, 0);
    log.CountMedia(std::string("a\0b\xff", 4), HitLog::Media::kView, 0);
    log.CountMedia("ヴ", HitLog::Media::kDownload, 0);  // stored as the system stores this letter
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(Pairs("SELECT Title,Hit FROM ZAVIO_MATTER_LOG"),
              (std::map<std::string, std::string>{{"It's 'quoted'", "1"},
                                                  {std::string(HitLog::kTitleLimit, 'x'), "1"},
                                                  {"ab\xEF\xBF\xBD", "1"},
                                                  {"Jn16;", "0"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, HitLogTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

// Reads the child's standard error until the text appears (true) or the pipe closes (false).
bool ReadUntil(int fd, std::string& log, std::string_view text) {
    while (log.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return false;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        log.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// The hits of the requests answered before a SIGTERM are in the database when the process has
// exited, long before the writer's next turn.
TEST(HitLogServer, TheServerWritesTheLastHitsWhenItStops) {
    zv::testing::TempDir tmp;
    InitOptions init;
    init.root = tmp / "site";
    init.source = zv::testing::SourceDir() + "/site";
    InitSite(init);
    const std::string database = "sqlite:" + init.root + "/data/zavio.db";
    {
        db::Connection c;
        c.Open(database);
        c.Execute("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark) VALUES (3,'下载','3')", nullptr,
                  129);
    }

    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string binary = ZV_ZAVIO_BINARY;
    std::vector<std::string> args = {binary,     "serve",       "--root",    init.root,
                                     "--listen", "127.0.0.1:0", "--threads", "2"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);

    std::string log;
    ASSERT_TRUE(ReadUntil(err[0], log, " with ")) << log;
    const std::size_t at = log.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << log;
    testing::HttpClient c(static_cast<uint16_t>(std::stoi(log.substr(at + 17))));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(
            c.Send(testing::HttpClient::Request("GET", "/log.asp?File=staple&Id=3&Refer=%2F")));
        const auto r = c.Read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ReadUntil(err[0], log, "\x01");  // to the end: the pipe closes when the process exits
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;

    db::Connection check;
    check.Open(database);
    auto rs = check.Execute("SELECT Title,Hit FROM ZAVIO_STAPLE_LOG");
    ASSERT_FALSE(rs->Eof()) << log;
    EXPECT_EQ(shared::ToStr(rs->Field(0)), "下载");
    EXPECT_EQ(shared::ToStr(rs->Field(1)), "5");
}

}  // namespace
}  // namespace zv::server

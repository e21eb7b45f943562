// zavio init and serve on a database named by --connection, as an operator runs them, on both
// engines: the site's rows made there and nothing of the connection string in the site root, the
// demonstration's keys continued by the database, the executable serving the site from it, a
// second site refused on the same database, and a failed init leaving no tables behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "http_client.hpp"
#include "test_database.hpp"
#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/variant.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/server/command_line.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/translate.hpp"

extern char** environ;

namespace zv::server {
namespace {

namespace fs = std::filesystem;
using platform::db::Engine;
using testing::HttpClient;

constexpr const char* kSecret = "zv-secret-pw";

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

Outcome RunMain(std::vector<std::string> args) {
    args.insert(args.begin(), "zavio");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const auto& a : args) argv.push_back(a.c_str());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome o;
    o.status = Main(static_cast<int>(argv.size()), argv.data());
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

// The zavio executable serving a site; stopped with SIGTERM when it goes.
class ServeProcess {
public:
    explicit ServeProcess(std::vector<std::string> args) {
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        args.insert(args.begin(),
                    {ZV_ZAVIO_BINARY, "serve", "--listen", "127.0.0.1:0", "--threads", "2"});
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, ZV_ZAVIO_BINARY, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(err[1]);
        log_fd_ = err[0];
        // The start line names the port the system chose; a refused start ends the log instead.
        std::size_t at = std::string::npos;
        while (pid_ && ((at = log_.find("http://127.0.0.1:")) == std::string::npos ||
                        log_.find('\n', at) == std::string::npos)) {
            if (!ReadLog()) return;
        }
        if (pid_) port_ = static_cast<uint16_t>(std::stoi(log_.substr(at + 17)));
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;
    ~ServeProcess() {
        if (pid_) {
            ::kill(pid_, SIGTERM);
            while (ReadLog()) {
            }
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (log_fd_ >= 0) ::close(log_fd_);
    }

    uint16_t Port() const noexcept { return port_; }
    const std::string& Log() const noexcept { return log_; }

private:
    bool ReadLog() {
        pollfd p{log_fd_, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return false;
        char buf[512];
        const ssize_t n = ::read(log_fd_, buf, sizeof buf);
        if (n <= 0) return false;
        log_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = 0;
    int log_fd_ = -1;
    uint16_t port_ = 0;
    std::string log_;
};

class SiteDatabaseTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(db_);
        // On PostgreSQL the string carries a password, as an operator's might (the test server
        // trusts its socket and never asks for it).
        connection_ = db_.ConnectionString();
        if (GetParam() == Engine::kPostgresql)
            connection_.insert(connection_.find('@'), std::string(":") + kSecret);
    }

    Outcome Init(const std::string& root,
                 const std::string& source = zv::testing::SourceDir() + "/site") {
        return RunMain({"init", "--root", root, "--source", source, "--admin-password", "admin-pw",
                        "--demo", "--connection", connection_});
    }
    std::string Value(const std::string& sql) const {
        const auto rs = db_.Connect()->Execute(sql);
        return rs->Eof() ? std::string() : shared::ToStr(rs->Field(0));
    }
    void Sql(const std::string& sql) const {
        db_.Connect()->Execute(sql, nullptr,
                               platform::db::kCmdText | platform::db::kExecuteNoRecords);
    }
    // The number of the site's tables the database holds.
    std::string SiteTables() const {
        return Value(
            GetParam() == Engine::kPostgresql
                ? "SELECT COUNT(*) FROM pg_class WHERE relkind='r' AND LOWER(relname) LIKE "
                  "'zavio%' AND "
                  "relnamespace=(SELECT oid FROM pg_namespace WHERE nspname=current_schema())"
                : "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND LOWER(name) LIKE "
                  "'zavio%'");
    }

    zv::testing::TempDir tmp_;
    zv::testing::TestDatabase db_{GetParam()};
    std::string connection_;
};

TEST_P(SiteDatabaseTest, InitMakesTheSiteInTheGivenDatabaseAndServeRunsOnIt) {
    const std::string root = tmp_ / "site";
    const Outcome made = Init(root);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out.find(kSecret), std::string::npos) << made.out;

    EXPECT_EQ(Value("SELECT Passwd FROM ZAVIO_ADMIN"),
              shared::GetMD5(platform::Variant("admin-pw")));
    EXPECT_EQ(Value("SELECT Nick FROM ZAVIO_USER WHERE UserId=10000000"), "游客");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_CONTENT"), "11");
    // The demonstration gave its sections and contents their keys; the next rows get new ones.
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Mark) VALUES ('新栏目','12')");
    Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Content,Examine,Mark) VALUES "
        "(12,'新内容','新的正文',1,'12')");
    EXPECT_EQ(Value("SELECT MAX(SeqId) FROM ZAVIO_STAPLE"), "12");
    EXPECT_EQ(Value("SELECT MAX(SeqId) FROM ZAVIO_CONTENT"), "12");

    {
        ServeProcess serve({"--root", root, "--connection", connection_});
        ASSERT_NE(serve.Port(), 0) << serve.Log();
        EXPECT_EQ(serve.Log().find(kSecret), std::string::npos) << serve.Log();
        for (const auto& [target, shown] : std::vector<std::pair<std::string, std::string>>{
                 {"/", "新闻资讯"}, {"/content.asp?StapleId=12&ContentId=12", "新的正文"}}) {
            HttpClient c(serve.Port());
            ASSERT_TRUE(c.Send(
                HttpClient::Request("GET", target, "Accept: application/vnd.wap.xhtml+xml\r\n")));
            const auto r = c.Read();
            ASSERT_TRUE(r) << target;
            EXPECT_EQ(r->status, 200) << target;
            EXPECT_NE(r->body.find(shown), std::string::npos) << target << "\n" << r->body;
        }
    }
    // The root has no database of its own, and no file in it, of init or of the pages served
    // (visitor memories, stored pages), holds the connection string or the password in it.
    EXPECT_FALSE(fs::exists(root + "/data/zavio.db"));
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string bytes = platform::fs::ReadFile(entry.path().string()).value_or("");
        EXPECT_EQ(bytes.find(kSecret), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(db_.ConnectionString()), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 20);

    // A second site on the same database is refused before anything is made or changed.
    const Outcome again = Init(tmp_ / "other");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already holds a site's tables"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("ZAVIO_STAPLE"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find(kSecret), std::string::npos) << again.err;
    EXPECT_FALSE(fs::exists(tmp_ / "other"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_ADMIN"), "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_CONTENT"), "12");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 1);
}

TEST_P(SiteDatabaseTest, AnInitThatFailsLeavesNoTablesAndCanBeRunAgain) {
    // A site folder whose contents table lacks a column that the demonstration fills: the tables
    // are made, then the first content cannot be written.
    const std::string broken = tmp_ / "broken";
    fs::copy(zv::testing::SourceDir() + "/site", broken, fs::copy_options::recursive);
    const std::string schema_file = broken + "/config/schema.txt";
    std::string schema = platform::fs::ReadFile(schema_file).value();
    const std::size_t contents = schema.find("table ZAVIO_CONTENT");
    const std::size_t examine = schema.find("  Examine", contents);
    ASSERT_NE(examine, std::string::npos);
    schema.erase(examine, schema.find('\n', examine) + 1 - examine);
    std::ofstream(schema_file, std::ios::trunc) << schema;

    const Outcome failed = Init(tmp_ / "site", broken);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(platform::LCase(failed.err).find("examine"), std::string::npos) << failed.err;
    EXPECT_FALSE(fs::exists(tmp_ / "site"));
    EXPECT_EQ(SiteTables(), "0");

    const Outcome made = Init(tmp_ / "site");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_CONTENT"), "11");
}

INSTANTIATE_TEST_SUITE_P(Engines, SiteDatabaseTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

// On PostgreSQL the tables go into the first schema of the search path, and an init that fails
// there drops only what it made, even where a schema further along holds a site of the same
// tables.
TEST(SiteDatabase, AFailedInitLeavesTheSiteOfASchemaFurtherAlongThePathAlone) {
    zv::testing::TestDatabase first(Engine::kPostgresql);
    zv::testing::TestDatabase further(Engine::kPostgresql);
    ZV_SKIP_UNLESS_AVAILABLE(first);
    zv::testing::TempDir tmp;
    const std::string site = zv::testing::SourceDir() + "/site";
    runtime::CreateDatabase(further.ConnectionString(),
                            runtime::LoadSchema(site + "/" + runtime::kSchemaFile),
                            {"admin", std::string(32, 'a')});
    further.Connect()->Execute("INSERT INTO ZAVIO_CONTENT (Title) VALUES ('留下')", nullptr, 129);

    // A site folder whose schema fails to be made after its first table.
    const std::string broken = tmp / "broken";
    fs::copy(site, broken, fs::copy_options::recursive);
    const std::string schema_file = broken + "/" + runtime::kSchemaFile;
    std::string schema = platform::fs::ReadFile(schema_file).value();
    schema.insert(schema.find("table ZAVIO_CONTENT"), "table ZAVIO_BAD\n  Order  3  0\n");
    std::ofstream(schema_file, std::ios::trunc) << schema;

    const auto schema_of = [](const std::string& connection) {
        return connection.substr(connection.find("search_path%3D") + 14);
    };
    const std::string both = std::string(std::getenv("ZV_TEST_PG")) +
                             "&options=-c%20search_path%3D" + schema_of(first.ConnectionString()) +
                             "%2C" + schema_of(further.ConnectionString());
    const Outcome failed =
        RunMain({"init", "--root", tmp / "site", "--source", broken, "--connection", both});
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(platform::LCase(failed.err).find("order"), std::string::npos) << failed.err;
    EXPECT_EQ(first.Connect()
                  ->Execute("SELECT COUNT(*) FROM pg_tables WHERE schemaname=current_schema()")
                  ->Field(0)
                  .AsInt32(),
              0);
    const auto kept = further.Connect()->Execute("SELECT Title FROM ZAVIO_CONTENT");
    ASSERT_FALSE(kept->Eof());
    EXPECT_EQ(kept->Field(0).AsString(), "留下");
}

// Connection strings that init refuses before it makes anything.
TEST(SiteDatabase, InitRefusesADatabaseItCannotUse) {
    zv::testing::TempDir tmp;
    struct Case {
        std::string connection;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"mysql://u@localhost/zavio", "names no database"},
        {"postgresql://u:" + std::string(kSecret) + "@/zavio?host=" + (tmp / "no-server"),
         "cannot be opened"},
    };
    for (const Case& c : cases) {
        const Outcome o =
            RunMain({"init", "--root", tmp / "site", "--source", zv::testing::SourceDir() + "/site",
                     "--connection", c.connection});
        EXPECT_EQ(o.status, 1) << c.connection;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find(kSecret), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(tmp / "site")) << c.connection;
    }
}

}  // namespace
}  // namespace zv::server

// Test databases on SQLite files and on schemas of the test PostgreSQL server.
#include "test_database.hpp"

#include <atomic>
#include <cstdlib>
#include <random>

#include <unistd.h>

#include "testing.hpp"

namespace zv::testing {

namespace db = platform::db;

namespace {

// Gives each test a database of its own: a file in a temporary folder, or a newly named schema on
// a running server. The constructor prepares it and builds a connection string, Connect opens that
// string, and the destructor removes what was made. When no server is configured, only a skip
// reason is set, so callers must check it before connecting.
std::string UniqueSchemaName() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    return "zvt_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(rd() % 100000);
}

}  // namespace

TestDatabase::TestDatabase(db::Engine engine) : engine_(engine) {
    if (engine == db::Engine::kSqlite) {
        dir_ = std::make_unique<TempDir>();
        connection_string_ = "sqlite:" + (*dir_ / "test.db");
        db::Connection c;
        c.Open(connection_string_, db::OpenMode::kCreate);  // the file exists from here on
        return;
    }
    const char* base = std::getenv("ZV_TEST_PG");
    if (!base || !*base) {
        skip_reason_ =
            "PostgreSQL cases skipped: ZV_TEST_PG is not set (scripts/test starts a server and "
            "sets it)";
        return;
    }
    schema_ = UniqueSchemaName();
    db::Connection admin;
    admin.Open(base);
    admin.Execute("CREATE SCHEMA " + schema_, nullptr, 129);
    const std::string url(base);
    // The encoded option reads "-c search_path=" and the schema, so unqualified table names on
    // these connections resolve there. It joins an existing query with &, otherwise it starts one
    // with ?.
    connection_string_ = url + (url.find('?') == std::string::npos ? "?" : "&") +
                         "options=-c%20search_path%3D" + schema_;
}

TestDatabase::~TestDatabase() {
    // Empty for SQLite, whose file goes with dir_, and for a skipped engine.
    if (schema_.empty()) return;
    // An exception leaving a destructor would end the whole test run.
    try {
        db::Connection admin;
        admin.Open(std::getenv("ZV_TEST_PG"));
        admin.Execute("DROP SCHEMA " + schema_ + " CASCADE", nullptr, 129);
    } catch (...) {
        // The cluster is thrown away after the run; a schema left behind does no harm.
    }
}

db::ConnectionPtr TestDatabase::Connect() const {
    auto c = std::make_shared<db::Connection>();
    c->Open(connection_string_);
    return c;
}

std::vector<db::Engine> AllEngines() { return {db::Engine::kSqlite, db::Engine::kPostgresql}; }

std::string EngineParamName(db::Engine engine) {
    return engine == db::Engine::kSqlite ? "SQLite" : "PostgreSQL";
}

}  // namespace zv::testing

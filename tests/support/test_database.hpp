// An isolated database for one test on either engine: a fresh SQLite file, or a fresh schema on
// the PostgreSQL server that scripts/test starts (its libpq URI in ZV_TEST_PG).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zv/platform/db.hpp"

namespace zv::testing {

class TempDir;

class TestDatabase {
public:
    explicit TestDatabase(platform::db::Engine engine);
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase();

    // Why the engine cannot be used here ("" when it can): the reason to give GTEST_SKIP.
    const std::string& SkipReason() const noexcept { return skip_reason_; }
    const std::string& ConnectionString() const noexcept { return connection_string_; }
    platform::db::Engine EngineKind() const noexcept { return engine_; }
    // A new connection to the database, open.
    platform::db::ConnectionPtr Connect() const;

private:
    platform::db::Engine engine_;
    std::unique_ptr<TempDir> dir_;
    std::string connection_string_;
    std::string schema_;  // PostgreSQL: the schema made for this test
    std::string skip_reason_;
};

// Both engines, for INSTANTIATE_TEST_SUITE_P, with the name printer EngineParamName.
std::vector<platform::db::Engine> AllEngines();
std::string EngineParamName(platform::db::Engine engine);
struct EngineNamer {
    std::string operator()(const ::testing::TestParamInfo<platform::db::Engine>& param) const {
        return EngineParamName(param.param);
    }
};

}  // namespace zv::testing

namespace zv::platform::db {
// How test names show the engine parameter.
inline void PrintTo(Engine engine, std::ostream* os) { *os << testing::EngineParamName(engine); }
}  // namespace zv::platform::db

// Skips the current test when its engine is not available, with the reason.
#define ZV_SKIP_UNLESS_AVAILABLE(db)                                       \
    do {                                                                   \
        if (!(db).SkipReason().empty()) GTEST_SKIP() << (db).SkipReason(); \
    } while (0)

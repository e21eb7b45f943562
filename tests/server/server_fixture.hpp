// Fixtures shared by the server tests: a site initialised in a temporary root, its pages on a
// dispatcher, and that dispatcher on the real server over loopback; each on the site's own
// SQLite file or on a PostgreSQL database of its own.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "http_client.hpp"
#include "test_database.hpp"
#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/server/dispatcher.hpp"
#include "zv/server/http_server.hpp"
#include "zv/server/site_init.hpp"

namespace zv::server::testing {

// A site's pages run without sockets: the classes its pages create registered once per suite, and
// a dispatcher over a site initialised from the source tree.
class SiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();

    // Initialises the site at init.root from the source tree's site (init.source is set here) with
    // its tables in the database of engine_, places the start-up settings in application_ and
    // gives the dispatcher of its pages and files. When the engine cannot be used the test is
    // skipped and the result is nullptr.
    std::shared_ptr<Dispatcher> MakeDispatcher(InitOptions init);

    // Puts the site's database on the engine: on PostgreSQL a schema of its own on the server
    // that scripts/test starts, dropped after the test. Gives why the engine cannot be used here,
    // "" when it can.
    std::string UseEngine(platform::db::Engine engine);

    // A new connection to the site's database, open (after MakeDispatcher).
    platform::db::ConnectionPtr Db() const;
    // Runs a statement that returns no rows.
    void Sql(const std::string& sql) const;
    // The first field of the first row as text; "" when there is no row.
    std::string Value(const std::string& sql) const;

    zv::testing::TempDir tmp_;
    std::shared_ptr<platform::Application> application_ = std::make_shared<platform::Application>();
    // The engine of the site's database (UseEngine).
    platform::db::Engine engine_ = platform::db::Engine::kSqlite;
    // The connection string the pages use, set by MakeDispatcher.
    std::string connection_;

private:
    std::unique_ptr<zv::testing::TestDatabase> database_;
};

// The same site served by the real server on a loopback port, stopped after each test.
class LoopbackSiteTest : public SiteTest {
protected:
    // Initialises the site as MakeDispatcher does and starts the server on it (nothing when the
    // test was skipped).
    void StartServer(InitOptions init);
    void TearDown() override;

    // GET with the Accept line of a handset; nullopt when the connection or the answer failed.
    std::optional<ClientResponse> Get(const std::string& target, const std::string& accept);

    std::unique_ptr<HttpServer> server_;
    std::future<void> running_;
};

// A suite of either fixture run once per engine: declare the suite's fixture as
// OnEachEngine<SiteTest> or OnEachEngine<LoopbackSiteTest>, write TEST_P, and instantiate it with
// ZV_ON_EACH_ENGINE(Suite). A test whose engine cannot be used is skipped before its SetUp.
template <class Fixture>
class OnEachEngine : public Fixture, public ::testing::WithParamInterface<platform::db::Engine> {
protected:
    OnEachEngine() {
        const std::string why = this->UseEngine(this->GetParam());
        if (!why.empty()) [&why] { GTEST_SKIP() << why; }();
    }
};

}  // namespace zv::server::testing

#define ZV_ON_EACH_ENGINE(Suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::zv::testing::AllEngines()), \
                             ::zv::testing::EngineNamer())

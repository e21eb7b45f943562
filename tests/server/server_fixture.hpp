// Fixtures shared by the server tests: a site initialised in a temporary root, its pages on a
// dispatcher, and that dispatcher on the real server over loopback.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "http_client.hpp"
#include "testing.hpp"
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

    // Initialises the site at init.root from the source tree's site (init.source is set here),
    // places the start-up settings in application_ and gives the dispatcher of its pages and files.
    std::shared_ptr<Dispatcher> MakeDispatcher(InitOptions init);

    zv::testing::TempDir tmp_;
    std::shared_ptr<platform::Application> application_ = std::make_shared<platform::Application>();
    // The database the pages use; "" for the site's own SQLite file.
    std::string connection_;
};

// The same site served by the real server on a loopback port, stopped after each test.
class LoopbackSiteTest : public SiteTest {
protected:
    // Initialises the site as MakeDispatcher does and starts the server on it.
    void StartServer(InitOptions init);
    void TearDown() override;

    // GET with the Accept line of a handset; nullopt when the connection or the answer failed.
    std::optional<ClientResponse> Get(const std::string& target, const std::string& accept);

    std::unique_ptr<HttpServer> server_;
    std::future<void> running_;
};

}  // namespace zv::server::testing

// The fixtures shared by the server tests.
#include "server_fixture.hpp"

#include <chrono>

#include "zv/admin/register.hpp"
#include "zv/front/register.hpp"
#include "zv/markup/register.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/server/startup.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::testing {

namespace {
constexpr auto kCap = std::chrono::seconds(60);
}  // namespace

void SiteTest::SetUpTestSuite() {
    runtime::RegisterClasses();
    markup::RegisterClasses();
    front::RegisterClasses();
    admin::RegisterClasses();
}

std::shared_ptr<Dispatcher> SiteTest::MakeDispatcher(InitOptions init) {
    init.source = zv::testing::SourceDir() + "/site";
    if (const std::string why = UseEngine(engine_); !why.empty()) {
        [&why] { GTEST_SKIP() << why; }();
        return nullptr;
    }
    if (database_) init.connection = database_->ConnectionString();
    InitSite(init);

    auto site = std::make_shared<platform::SiteInfo>();
    site->root = init.root;
    StartupOptions startup;
    startup.root = init.root;
    startup.connection = init.connection;
    connection_ = ConnectionFor(startup);
    PlaceStartupSettings(*application_, startup);
    auto pages = std::make_shared<PageTable>();
    RegisterSitePages(*pages);
    return std::make_shared<Dispatcher>(std::make_shared<PageHost>(site, application_, pages),
                                        std::make_shared<StaticFiles>(init.root));
}

std::string SiteTest::UseEngine(platform::db::Engine engine) {
    engine_ = engine;
    if (engine != platform::db::Engine::kPostgresql) return {};
    if (!database_) database_ = std::make_unique<zv::testing::TestDatabase>(engine);
    return database_->SkipReason();
}

platform::db::ConnectionPtr SiteTest::Db() const {
    auto c = std::make_shared<platform::db::Connection>();
    c->Open(connection_);
    return c;
}

void SiteTest::Sql(const std::string& sql) const {
    Db()->Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
}

std::string SiteTest::Value(const std::string& sql) const {
    const auto rs = Db()->Execute(sql);
    return rs->Eof() ? std::string() : shared::ToStr(rs->Field(0));
}

void LoopbackSiteTest::StartServer(InitOptions init) {
    auto dispatcher = MakeDispatcher(std::move(init));
    if (!dispatcher) return;
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    server_ = std::make_unique<HttpServer>(
        options,
        [dispatcher](platform::HttpRequest request) {
            return dispatcher->Handle(std::move(request));
        },
        [dispatcher](std::string_view target) { return dispatcher->BodyLimit(target); });
    running_ = std::async(std::launch::async, [this] { server_->Run(); });
}

void LoopbackSiteTest::TearDown() {
    if (!server_) return;
    server_->Stop();
    EXPECT_EQ(running_.wait_for(kCap), std::future_status::ready);
}

std::optional<ClientResponse> LoopbackSiteTest::Get(const std::string& target,
                                                    const std::string& accept) {
    HttpClient c(server_->Port());
    if (!c.Connected()) return std::nullopt;
    if (!c.Send(HttpClient::Request("GET", target, "Accept: " + accept + "\r\n")))
        return std::nullopt;
    return c.Read();
}

}  // namespace zv::server::testing

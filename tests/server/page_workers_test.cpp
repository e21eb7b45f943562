// Pages on the page workers over loopback: many clients at once on pages that fail halfway, by an
// error or by a redirection, with a transaction open, rows written and values carried, and pages
// that check what each worker's next page finds: no kernel of the failed page, no transaction, no
// rows of it, no part of its page tree.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server_fixture.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/server/page_host.hpp"
#include "zv/server/startup.hpp"
#include "zv/shared/app_cache.hpp"

namespace zv::server {
namespace {

using platform::Variant;
namespace db = platform::db;

constexpr int32_t kNoRecords = db::kCmdText | db::kExecuteNoRecords;

// Writes a row inside a transaction, carries a value and writes into its tree, then fails.
void HalfWay(platform::ScriptingContext& context) {
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    auto core = context.Server()->CreateObjectAs<front::ICore>("ZVFront.ICore");
    core->SetKernel(kernel);
    core->Initialize();
    core->SetQuery("Leftover", Variant("1"));
    core->XMLParser()->Println(Variant("left over"));
    kernel->Execute("BEGIN", nullptr, kNoRecords);
    kernel->Execute("INSERT INTO ZAVIO_ADS (Title) VALUES ('half')", nullptr, kNoRecords);
    if (context.Request()->QueryString().Get("How") == "redirect") core->Redirect("index.asp");
    throw platform::ComError(platform::err::kUnspecified, "failed halfway", "test");
}

// Tells what it finds at its start: "clean", or the names of what a page before left.
void Check(platform::ScriptingContext& context) {
    std::string left;
    auto core = context.Server()->CreateObjectAs<front::ICore>("ZVFront.ICore");
    try {
        core->Initialize();  // without a kernel of its own: only one left on the thread lets it run
        left += "kernel ";
    } catch (const platform::ComError&) {
    }
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    try {
        // A transaction left open on the connection would refuse this one.
        kernel->Execute("BEGIN", nullptr, kNoRecords);
        const db::RecordsetPtr rs = kernel->Execute(
            "SELECT COUNT(*) FROM ZAVIO_ADS WHERE Title='half'", nullptr, db::kOptionUnspecified);
        if (rs->Field(0).AsInt32() != 0) left += "rows ";
        kernel->Execute("ROLLBACK", nullptr, kNoRecords);
    } catch (const std::exception& e) {
        left += std::string("transaction(") + e.what() + ") ";
    }
    auto fresh = context.Server()->CreateObjectAs<front::ICore>("ZVFront.ICore");
    fresh->SetKernel(kernel);
    fresh->Initialize();
    if (fresh->XMLParser()->Core()->Xml().find("left over") != std::string::npos) left += "tree ";
    fresh->SetExport(false);
    fresh->Terminate();
    context.Response()->Write(left.empty() ? "clean" : left);
}

class PageWorkersTest : public testing::SiteTest {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = tmp_ / "site";
        init.source = zv::testing::SourceDir() + "/site";
        InitSite(init);
        auto site = std::make_shared<platform::SiteInfo>();
        site->root = init.root;
        StartupOptions startup;
        startup.root = init.root;
        PlaceStartupSettings(*application_, startup);
        auto pages = std::make_shared<PageTable>();
        RegisterSitePages(*pages);
        pages->Add("halfway.asp", HalfWay);
        pages->Add("check.asp", Check);
        auto dispatcher =
            std::make_shared<Dispatcher>(std::make_shared<PageHost>(site, application_, pages),
                                         std::make_shared<StaticFiles>(init.root));
        ServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.threads = 4;
        options.network_threads = 2;
        server_ = std::make_unique<HttpServer>(
            options,
            [dispatcher](platform::HttpRequest r) { return dispatcher->Handle(std::move(r)); },
            [dispatcher](std::string_view target) { return dispatcher->BodyLimit(target); },
            [dispatcher](const platform::HttpRequest& r) {
                return dispatcher->HandleWithoutPage(r);
            });
        running_ = std::async(std::launch::async, [this] { server_->Run(); });
    }
    void TearDown() override {
        server_->Stop();
        EXPECT_EQ(running_.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }

    std::unique_ptr<HttpServer> server_;
    std::future<void> running_;
};

TEST_F(PageWorkersTest, PagesThatFailHalfwayLeaveNothingForTheNextPage) {
    constexpr int kClients = 8;
    constexpr int kRounds = 30;
    std::mutex mu;
    std::map<std::string, int> answers;  // "target status body" for what is not as expected
    std::atomic<int> checks{0};
    std::vector<std::thread> clients;
    clients.reserve(kClients);
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Each client keeps its connection, so that its pages follow each other on the workers.
            testing::HttpClient client(server_->Port());
            if (!client.Connected()) {
                std::lock_guard lock(mu);
                ++answers["no connection"];
                return;
            }
            for (int i = 0; i < kRounds; ++i) {
                const int kind = (i + c) % 3;
                const std::string target = kind == 0   ? "/halfway.asp"
                                           : kind == 1 ? "/halfway.asp?How=redirect"
                                                       : "/check.asp";
                const bool sent = client.Send(testing::HttpClient::Request("GET", target));
                const auto answer = sent ? client.Read() : std::nullopt;
                const int expected = kind == 0 ? 500 : kind == 1 ? 302 : 200;
                std::lock_guard lock(mu);
                if (!answer) {
                    ++answers[target + " no answer"];
                    return;
                }
                if (kind == 2) ++checks;
                if (answer->status != expected || (kind == 2 && answer->body != "clean")) {
                    ++answers[target + " " + std::to_string(answer->status) + " " + answer->body];
                }
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_TRUE(answers.empty()) << [&] {
        std::string out;
        for (const auto& [what, n] : answers) out += std::to_string(n) + " x " + what + "\n";
        return out;
    }();
    EXPECT_EQ(checks.load(), kClients * kRounds / 3);

    // Every failed page's row was rolled back, also on the connections kept for the next pages.
    const std::string connection =
        application_->Get(shared::GetAppCacheKey("Zavio.Connection")).AsString();
    db::Connection c;
    c.Open(connection);
    EXPECT_EQ(c.Execute("SELECT COUNT(*) FROM ZAVIO_ADS", nullptr, db::kOptionUnspecified)
                  ->Field(0)
                  .AsInt32(),
              0);
    EXPECT_GT(db::ConnectionPool::Shared().IdleCount(connection), 0u);
}

}  // namespace
}  // namespace zv::server

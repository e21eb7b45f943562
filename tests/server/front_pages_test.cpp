// The site's front pages over the real server on loopback: each page for a WML handset, an XHTML
// Mobile Profile handset and a desktop browser, each answer well-formed in its markup.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "http_client.hpp"
#include "testing.hpp"
#include "zv/front/register.hpp"
#include "zv/markup/register.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/server/dispatcher.hpp"
#include "zv/server/http_server.hpp"
#include "zv/server/site_init.hpp"
#include "zv/server/startup.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using testing::HttpClient;
constexpr auto kCap = std::chrono::seconds(60);

class FrontPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runtime::RegisterClasses();
        markup::RegisterClasses();
        front::RegisterClasses();
    }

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
        auto dispatcher = std::make_shared<Dispatcher>(std::make_shared<PageHost>(site, application_, pages),
                                                       std::make_shared<StaticFiles>(init.root));
        ServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        server_ = std::make_unique<HttpServer>(options, [dispatcher](platform::HttpRequest request) {
            return dispatcher->Handle(std::move(request));
        });
        running_ = std::async(std::launch::async, [this] { server_->Run(); });
    }

    void TearDown() override {
        server_->Stop();
        EXPECT_EQ(running_.wait_for(kCap), std::future_status::ready);
    }

    std::optional<testing::ClientResponse> Get(const std::string& target, const std::string& accept) {
        HttpClient c(server_->Port());
        if (!c.Connected()) return std::nullopt;
        if (!c.Send(HttpClient::Request("GET", target, "Accept: " + accept + "\r\n"))) return std::nullopt;
        return c.Read();
    }

    zv::testing::TempDir tmp_;
    std::shared_ptr<platform::Application> application_ = std::make_shared<platform::Application>();
    std::unique_ptr<HttpServer> server_;
    std::future<void> running_;
};

struct Handset {
    std::string name;
    std::string accept;
    std::string content_type;
    std::string root;  // the root element of the page
};

TEST_F(FrontPagesTest, EachPageForEachKindOfHandset) {
    const std::vector<Handset> handsets = {
        {"WML", "text/vnd.wap.wml, image/vnd.wap.wbmp", "text/vnd.wap.wml", "wml"},
        {"XHTML MP", "application/vnd.wap.xhtml+xml, application/xhtml+xml, text/html, image/gif",
         "application/vnd.wap.xhtml+xml", "html"},
        {"desktop", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
         "application/xhtml+xml", "html"},
    };
    for (const char* target : {"/", "/index.asp?PageNo=-2", "/staple.asp?StapleId=1&PageNo=99999999999",
                               "/content.asp?ContentId=1&PageId=abc"}) {
        for (const Handset& h : handsets) {
            const auto r = Get(target, h.accept);
            ASSERT_TRUE(r) << target << " " << h.name;
            EXPECT_EQ(r->status, 200) << target << " " << h.name;
            EXPECT_EQ(r->Header("Content-Type"), h.content_type + "; charset=utf-8") << target << " " << h.name;
            platform::xml::Document page;
            ASSERT_TRUE(page.LoadXml(r->body)) << target << " " << h.name << ": " << page.ParseErrorReason() << "\n"
                                               << r->body;
            EXPECT_EQ(page.DocumentElement()->Name(), h.root) << target << " " << h.name;
            EXPECT_NE(r->body.find("我的WAP站"), std::string::npos) << target << " " << h.name << "\n" << r->body;
            EXPECT_EQ(r->body.find("$("), std::string::npos) << r->body;
        }
    }
    // Twelve requests, six of them for the home page.
    EXPECT_EQ(shared::ToLng(application_->Get(shared::GetAppCacheKey("Zavio.VisitCount"))), 6);
}

}  // namespace
}  // namespace zv::server

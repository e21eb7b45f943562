// Test helpers: a temporary site root and a builder for page requests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "zv/platform/host.hpp"

namespace zv::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    // The name every suite reads it by.
    // NOLINTNEXTLINE(readability-identifier-naming)
    const std::string& path() const noexcept { return path_; }
    std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }
    // Writes a file below the folder, making its parent folders.
    void Write(std::string_view rel, std::string_view data) const;

private:
    std::string path_;
};

// Builds the HttpRequest of a page.
class RequestBuilder {
public:
    explicit RequestBuilder(std::string target = "/") { req_.target = std::move(target); }
    RequestBuilder& Method(std::string m) {
        req_.method = std::move(m);
        return *this;
    }
    RequestBuilder& Header(std::string name, std::string value) {
        req_.headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    RequestBuilder& Body(std::string body, std::string type = "application/x-www-form-urlencoded") {
        req_.body = std::move(body);
        return Header("Content-Type", std::move(type));
    }
    RequestBuilder& Remote(std::string addr) {
        req_.remote_addr = std::move(addr);
        return *this;
    }
    platform::HttpRequest Build() const { return req_; }

private:
    platform::HttpRequest req_;
};

// A site for page tests: the root folder, its Application store and SiteInfo.
struct TestSite {
    TempDir dir;
    std::shared_ptr<platform::Application> application = std::make_shared<platform::Application>();
    std::shared_ptr<platform::SiteInfo> site;
    TestSite();
    // A scripting context for the request, as the server makes one for each page.
    std::unique_ptr<platform::ScriptingContext> Context(
        const platform::HttpRequest& req, std::string script_name = "/index.asp") const;
};

// The folder of the checkout (for the site's own files under site/).
std::string SourceDir();

}  // namespace zv::testing

// Request routing: home path, page names, public files.
#include "zv/server/dispatcher.hpp"

#include <exception>

#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::server {

namespace {

constexpr std::string_view kHomePage = "index.asp";
constexpr std::string_view kMediaPage = "view.asp";
constexpr std::string_view kViewFolder = "view/";
constexpr std::string_view kDownloadFolder = "download/";

Reply StatusReply(int status) {
    Reply r;
    r.response = StatusPage(status);
    return r;
}

}  // namespace

std::optional<std::string> DecodeTargetPath(std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    // The absolute form that clients send to a proxy: the path starts after the authority.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (path.size() >= scheme.size() && platform::IEquals(path.substr(0, scheme.size()), scheme)) {
            const std::size_t slash = path.find('/', scheme.size());
            path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
            break;
        }
    }
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out.push_back(path[i]);
            continue;
        }
        if (i + 2 >= path.size() || platform::HexDigitValue(path[i + 1]) < 0 || platform::HexDigitValue(path[i + 2]) < 0) return std::nullopt;
        out.push_back(static_cast<char>(platform::HexDigitValue(path[i + 1]) * 16 + platform::HexDigitValue(path[i + 2])));
        i += 2;
    }
    return out;
}

Dispatcher::Dispatcher(std::shared_ptr<const PageHost> pages, std::shared_ptr<const StaticFiles> files)
    : pages_(std::move(pages)), files_(std::move(files)) {}

Dispatcher::Route Dispatcher::Find(const platform::HttpRequest& request) const {
    Route route;
    const std::optional<std::string> path = DecodeTargetPath(request.target);
    if (!path) {
        route.reply = StatusReply(400);
        return route;
    }
    // A NUL or a backslash never names a file or page of the site.
    if (path->find('\0') != std::string::npos || path->find('\\') != std::string::npos) {
        route.reply = StatusReply(404);
        return route;
    }
    const auto to_page = [&](std::string_view name, std::string script_name) {
        route.page = pages_->Pages().Find(name);
        if (!route.page) {
            route.reply = StatusReply(404);
            return;
        }
        route.name = std::string(name);
        route.script_name = std::move(script_name);
    };

    const std::string& home = pages_->Site().virtual_root;
    if (*path == home || *path + "/" == home) {
        if (*path != home) {
            // "/site" for the home "/site/": the pages' relative links need the slash.
            Reply r = StatusReply(301);
            const std::size_t q = request.target.find('?');
            r.response.headers.emplace_back("Location", home + (q == std::string::npos ? "" : request.target.substr(q)));
            route.reply = std::move(r);
            return route;
        }
        to_page(kHomePage, home + std::string(kHomePage));
        return route;
    }
    if (path->compare(0, home.size(), home) != 0) {
        route.reply = StatusReply(404);
        return route;
    }
    const std::string_view rest = std::string_view(*path).substr(home.size());
    // The path form of media links is answered by the media page.
    if (rest.starts_with(kViewFolder) || rest.starts_with(kDownloadFolder)) {
        to_page(kMediaPage, *path);
    } else if (rest.find('/') == std::string_view::npos) {
        to_page(rest, *path);
    } else {
        route.reply = files_->Serve(rest, request);
    }
    return route;
}

std::optional<Reply> Dispatcher::HandleWithoutPage(const platform::HttpRequest& request) const {
    try {
        Route route = Find(request);
        if (route.page) return std::nullopt;
        return std::move(route.reply);
    } catch (const std::exception& e) {
        platform::LogError("request " + request.target.substr(0, 200) + ": " + e.what());
    } catch (...) {
        platform::LogError("request " + request.target.substr(0, 200) + ": unknown error");
    }
    return StatusReply(500);
}

Reply Dispatcher::Handle(platform::HttpRequest request) const {
    const std::string target = request.target.substr(0, 200);  // for the log; the request moves on
    try {
        Route route = Find(request);
        if (!route.page) return std::move(*route.reply);
        return Reply{pages_->Run(*route.page, route.name, std::move(request), std::move(route.script_name)), {}, 0};
    } catch (const std::exception& e) {
        platform::LogError("request " + target + ": " + e.what());
    } catch (...) {
        platform::LogError("request " + target + ": unknown error");
    }
    return StatusReply(500);
}

}  // namespace zv::server

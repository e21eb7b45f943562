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
        if (path.size() >= scheme.size() &&
            platform::IEquals(path.substr(0, scheme.size()), scheme)) {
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
        if (i + 2 >= path.size() || platform::HexDigitValue(path[i + 1]) < 0 ||
            platform::HexDigitValue(path[i + 2]) < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(platform::HexDigitValue(path[i + 1]) * 16 +
                                        platform::HexDigitValue(path[i + 2])));
        i += 2;
    }
    return out;
}

Dispatcher::Dispatcher(std::shared_ptr<const PageHost> pages,
                       std::shared_ptr<const StaticFiles> files)
    : pages_(std::move(pages)), files_(std::move(files)) {}

std::optional<std::string> Dispatcher::PageNameOf(std::string_view path) const {
    const std::string& home = pages_->Site().virtual_root;
    if (path == home) return std::string(kHomePage);
    if (path.compare(0, home.size(), home) != 0) return std::nullopt;
    const std::string_view rest = path.substr(home.size());
    // The path form of media links is answered by the media page.
    if (rest.starts_with(kViewFolder) || rest.starts_with(kDownloadFolder))
        return std::string(kMediaPage);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::string(rest);
    // One folder down only the site's own pages there ("coop/index.asp", or "coop/" for its index
    // page); every other path is left to the public files.
    if (rest.find('/', slash + 1) == std::string_view::npos) {
        std::string name(rest);
        if (name.back() == '/') name += kHomePage;
        if (pages_->Pages().Find(name)) return name;
    }
    return std::nullopt;
}

bool Dispatcher::IsPageFolder(std::string_view path) const {
    const std::string& home = pages_->Site().virtual_root;
    if (path.size() <= home.size() || path.compare(0, home.size(), home) != 0) return false;
    const std::string_view rest = path.substr(home.size());
    return rest.find('/') == std::string_view::npos &&
           pages_->Pages().Find(std::string(rest) + "/" + std::string(kHomePage)) != nullptr;
}

std::size_t Dispatcher::BodyLimit(std::string_view target) const noexcept {
    try {
        const std::optional<std::string> path = DecodeTargetPath(target);
        const std::optional<std::string> name = path ? PageNameOf(*path) : std::nullopt;
        const std::size_t own = name ? pages_->Pages().BodyLimit(*name) : 0;
        return own > 0 ? own : kSmallBodyLimit;
    } catch (...) {
        return kSmallBodyLimit;
    }
}

std::optional<Reply> Dispatcher::Answer(const platform::HttpRequest& request,
                                        platform::HttpRequest* run) const {
    const std::optional<std::string> path = DecodeTargetPath(request.target);
    if (!path) return StatusReply(400);
    // A NUL or a backslash never names a file or page of the site.
    if (path->find('\0') != std::string::npos || path->find('\\') != std::string::npos)
        return StatusReply(404);

    const std::string& home = pages_->Site().virtual_root;
    if (*path + "/" == home || IsPageFolder(*path)) {
        // "/site" for the home "/site/", "/site/coop" for "/site/coop/": the pages' relative
        // links need the slash.
        Reply r = StatusReply(301);
        const std::size_t q = request.target.find('?');
        r.response.headers.emplace_back(
            "Location", *path + "/" + (q == std::string::npos ? "" : request.target.substr(q)));
        return r;
    }
    const std::optional<std::string> name = PageNameOf(*path);
    // A body left unread reaches only a page that reads bodies: it refuses it in its own words.
    if (request.unread_body_length && (!name || pages_->Pages().BodyLimit(*name) == 0))
        return StatusReply(413);
    if (name) {
        const Page* page = pages_->Pages().Find(*name);
        if (!page) return StatusReply(404);
        // The home path and a folder's path run as their index pages; every other page by the
        // path that named it.
        const bool folder_index = path->back() == '/' && name->ends_with(kHomePage);
        std::string script = folder_index ? home + *name : *path;
        Reply r;
        if (!run) {
            // Only a request without a body has a quick answer; it stays whole for the page.
            const QuickPage* quick = pages_->Pages().FindQuick(*name);
            if (!quick || request.unread_body_length || request.BodySize() != 0)
                return std::nullopt;
            std::optional<platform::HttpResponse> answer =
                pages_->RunQuick(*quick, *name, request, std::move(script));
            if (!answer) return std::nullopt;
            r.response = std::move(*answer);
            return r;
        }
        r.response = pages_->Run(*page, *name, std::move(*run), std::move(script));
        return r;
    }
    if (path->compare(0, home.size(), home) != 0) return StatusReply(404);
    return files_->Serve(std::string_view(*path).substr(home.size()), request);
}

Reply Dispatcher::Handle(platform::HttpRequest request) const {
    const std::string target = request.target.substr(0, 200);  // for the log; the request moves on
    try {
        const platform::HttpRequest& asked = request;
        return std::move(*Answer(asked, &request));
    } catch (const std::exception& e) {
        platform::LogError("request " + target + ": " + e.what());
    } catch (...) {
        platform::LogError("request " + target + ": unknown error");
    }
    return StatusReply(500);
}

std::optional<Reply> Dispatcher::HandleWithoutPage(const platform::HttpRequest& request) const {
    try {
        return Answer(request, nullptr);
    } catch (const std::exception& e) {
        platform::LogError("request " + request.target.substr(0, 200) + ": " + e.what());
    } catch (...) {
        platform::LogError("request " + request.target.substr(0, 200) + ": unknown error");
    }
    return StatusReply(500);
}

}  // namespace zv::server

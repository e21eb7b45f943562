// Turns a request into a reply: the home path and the page names under it go to the page host,
// the public folders to the static files, everything else is 404.
#pragma once

#include <memory>

#include "zv/server/page_host.hpp"
#include "zv/server/static_files.hpp"

namespace zv::server {

// The body that a page without a limit of its own, or a path that is no page, may bring.
inline constexpr std::size_t kSmallBodyLimit = 16 * 1024;

class Dispatcher {
public:
    Dispatcher(std::shared_ptr<const PageHost> pages, std::shared_ptr<const StaticFiles> files);

    // Never throws for a bad request: a target that is no path is 400, an unknown one 404. A
    // body left unread (over BodyLimit) is 413, unless its page reads bodies and answers itself.
    Reply Handle(platform::HttpRequest request) const;
    // The same answer when it needs no page (a public file, a redirection, a status) or the
    // page's quick answer gives it; nullopt when a page of the site answers the request.
    std::optional<Reply> HandleWithoutPage(const platform::HttpRequest& request) const;

    // The most of a request body the target reads: its page's own limit (PageTable::Add), else
    // kSmallBodyLimit, which pages that read no body and the public files take and ignore.
    std::size_t BodyLimit(std::string_view target) const noexcept;

private:
    // The answer to the request; a page runs only when `run` is given (the request to move into
    // it), else a request for a page gives its quick answer or nullopt.
    std::optional<Reply> Answer(const platform::HttpRequest& request,
                                platform::HttpRequest* run) const;
    // The page a decoded path names: the home page, the media page for its path form, a page
    // name right under the home path, or a page of the site one folder down (a folder's path
    // for its index.asp); nullopt for any other path.
    std::optional<std::string> PageNameOf(std::string_view path) const;
    // True for the path of a folder that holds an index page, written without its slash.
    bool IsPageFolder(std::string_view path) const;

    std::shared_ptr<const PageHost> pages_;
    std::shared_ptr<const StaticFiles> files_;
};

// The path of a request target ("/a/b.asp?x=1", or the absolute form "http://host/a/b.asp")
// percent-decoded; nullopt when the target is no path or an escape is broken.
std::optional<std::string> DecodeTargetPath(std::string_view target);

}  // namespace zv::server

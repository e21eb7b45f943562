// Turns a request into a reply: the home path and the page names under it go to the page host,
// the public folders to the static files, everything else is 404.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "zv/server/page_host.hpp"
#include "zv/server/static_files.hpp"

namespace zv::server {

class Dispatcher {
public:
    Dispatcher(std::shared_ptr<const PageHost> pages, std::shared_ptr<const StaticFiles> files);

    // Never throws for a bad request: a target that is no path is 400, an unknown one 404.
    Reply Handle(platform::HttpRequest request) const;
    // The same answer when it needs no page (a public file, a redirection, a status); nullopt
    // when a page of the site answers the request.
    std::optional<Reply> HandleWithoutPage(const platform::HttpRequest& request) const;

private:
    // Where a request goes: a page with its name and script name, or straight to a reply.
    struct Route {
        const Page* page = nullptr;
        std::string name;
        std::string script_name;
        std::optional<Reply> reply;
    };
    Route Find(const platform::HttpRequest& request) const;

    std::shared_ptr<const PageHost> pages_;
    std::shared_ptr<const StaticFiles> files_;
};

// The path of a request target ("/a/b.asp?x=1", or the absolute form "http://host/a/b.asp")
// percent-decoded; nullopt when the target is no path or an escape is broken.
std::optional<std::string> DecodeTargetPath(std::string_view target);

}  // namespace zv::server

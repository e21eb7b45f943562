// Turns a request into a reply: the home path and the page names under it go to the page host,
// the public folders to the static files, everything else is 404.
#pragma once

#include <memory>

#include "zv/server/page_host.hpp"
#include "zv/server/static_files.hpp"

namespace zv::server {

class Dispatcher {
public:
    Dispatcher(std::shared_ptr<const PageHost> pages, std::shared_ptr<const StaticFiles> files);

    // Never throws for a bad request: a target that is no path is 400, an unknown one 404.
    Reply Handle(platform::HttpRequest request) const;

private:
    std::shared_ptr<const PageHost> pages_;
    std::shared_ptr<const StaticFiles> files_;
};

// The path of a request target ("/a/b.asp?x=1", or the absolute form "http://host/a/b.asp")
// percent-decoded; nullopt when the target is no path or an escape is broken.
std::optional<std::string> DecodeTargetPath(std::string_view target);

}  // namespace zv::server

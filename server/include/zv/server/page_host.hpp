// The page table (the site's pages by name) and the page host that runs one page for a request.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zv/platform/host.hpp"

namespace zv::server {

// A page of the site: it reads the request and writes the answer through the context's objects.
using Page = std::function<void(platform::ScriptingContext& context)>;
// A page's quick answer, which the network thread tries before it hands the request to a page
// worker: it answers (true) only when it can do so at once, without the database or anything
// else that may wait, and exactly as the page would; false leaves the request to the page.
using QuickPage = std::function<bool(platform::ScriptingContext& context)>;

// The site's pages by name ("index.asp", "staple.asp", ...), looked up without regard to letter
// case as the old host's file names were.
class PageTable {
public:
    // Adds the page; a second page of the same name replaces the first. A page that reads a
    // request body gives the most it reads as body_limit: the server reads no more of a body for
    // it, and hands it a larger one unread so that it refuses it with its own message. 0 is a
    // page that reads no body.
    void Add(std::string_view name, Page page, std::size_t body_limit = 0, QuickPage quick = {});
    // The page of that name, or nullptr.
    const Page* Find(std::string_view name) const;
    // The quick answer of the page of that name, or nullptr when it has none.
    const QuickPage* FindQuick(std::string_view name) const;
    // The body_limit the page was added with; 0 for a page that reads none, or no such page.
    std::size_t BodyLimit(std::string_view name) const;

private:
    struct Entry {
        Page page;
        std::size_t body_limit = 0;
        QuickPage quick;
    };
    std::map<std::string, Entry, std::less<>> pages_;
};

// Adds the site's own pages (server/pages/) to the table.
void RegisterSitePages(PageTable& table);

// Runs pages: a scripting context per request, the page, the end of the page (OnEndPage of the
// objects created through the host, in reverse order), then the finished response.
class PageHost {
public:
    PageHost(std::shared_ptr<const platform::SiteInfo> site,
             std::shared_ptr<platform::Application> application,
             std::shared_ptr<const PageTable> pages);

    const PageTable& Pages() const noexcept { return *pages_; }
    const platform::SiteInfo& Site() const noexcept { return *site_; }

    // Runs the page on this thread. A page that ends with Response.End or Redirect ended normally;
    // any other error gives a 500 answer without details and one log line.
    platform::HttpResponse Run(const Page& page, std::string_view page_name,
                               platform::HttpRequest request, std::string script_name) const;
    // The quick answer for the request (which stays as it is for the page when there is none);
    // an error in it is logged and leaves the request to the page.
    std::optional<platform::HttpResponse> RunQuick(const QuickPage& quick,
                                                   std::string_view page_name,
                                                   const platform::HttpRequest& request,
                                                   std::string script_name) const;

private:
    std::shared_ptr<const platform::SiteInfo> site_;
    std::shared_ptr<platform::Application> application_;
    std::shared_ptr<const PageTable> pages_;
};

// The short answers of the server itself (404, 500, ...): a small HTML page naming the status.
platform::HttpResponse StatusPage(int status);

}  // namespace zv::server

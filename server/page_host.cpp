// The page table and the page host.
#include "zv/server/page_host.hpp"

#include <exception>

#include "zv/platform/error.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::server {

// Maps page names to functions and runs one page per request on the calling thread. Names are
// lower-cased on the way in and on each lookup, so both sides of the table must keep using LCase.
// Run and RunQuick each build a fresh ScriptingContext around the shared application and site,
// call the function, end the page and then take the finished response. They differ in failure: Run
// turns an error into a logged 500, while RunQuick logs it and returns nullopt so that the page
// can still answer.
void PageTable::Add(std::string_view name, Page page, std::size_t body_limit, QuickPage quick) {
    pages_.insert_or_assign(platform::LCase(name),
                            Entry{std::move(page), body_limit, std::move(quick)});
}

// An entry added without a quick answer holds an empty std::function, which would throw when
// called, so it is reported as nullptr just like an unknown name.
const QuickPage* PageTable::FindQuick(std::string_view name) const {
    const auto it = pages_.find(platform::LCase(name));
    return it == pages_.end() || !it->second.quick ? nullptr : &it->second.quick;
}

// The pointer leads into the map's own node: adding other names leaves it valid, but adding the
// same name again replaces the page behind it.
const Page* PageTable::Find(std::string_view name) const {
    const auto it = pages_.find(platform::LCase(name));
    return it == pages_.end() ? nullptr : &it->second.page;
}

std::size_t PageTable::BodyLimit(std::string_view name) const {
    const auto it = pages_.find(platform::LCase(name));
    return it == pages_.end() ? 0 : it->second.body_limit;
}

PageHost::PageHost(std::shared_ptr<const platform::SiteInfo> site,
                   std::shared_ptr<platform::Application> application,
                   std::shared_ptr<const PageTable> pages)
    : site_(std::move(site)), application_(std::move(application)), pages_(std::move(pages)) {}

platform::HttpResponse PageHost::Run(const Page& page, std::string_view page_name,
                                     platform::HttpRequest request, std::string script_name) const {
    platform::ScriptingContext context(std::move(request), application_, site_,
                                       std::move(script_name));
    std::string error;
    try {
        page(context);
    } catch (const platform::ResponseEnded&) {
        // Response.End and Response.Redirect end a page normally.
    } catch (const platform::ComError& e) {
        // Joins message, number and source for the log, for example "no such table (error 5,
        // Database)"; an empty source drops the comma part.
        error = e.what() + std::string(" (error ") + std::to_string(e.Number()) +
                (e.Source().empty() ? std::string() : ", " + e.Source()) + ")";
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    // Runs after a normal end, an early end and an error alike, and before the response is taken,
    // so the page's objects are closed on each of these paths.
    context.EndPage();
    if (!error.empty()) {
        platform::LogError("page " + std::string(page_name) + ": " + error);
        // Whatever the failed page had written stays in the context and is dropped; the visitor
        // gets only the status, the log the details.
        return StatusPage(500);
    }
    return context.Response()->TakeFinished();
}

std::optional<platform::HttpResponse> PageHost::RunQuick(const QuickPage& quick,
                                                         std::string_view page_name,
                                                         const platform::HttpRequest& request,
                                                         std::string script_name) const {
    // The request is copied here, where Run moves it, because the caller still needs it whole when
    // this attempt gives no answer.
    platform::ScriptingContext context(request, application_, site_, std::move(script_name));
    bool answered = false;
    try {
        // Only a returned true counts. A quick answer that leaves by an exception, even the one of
        // Response.End, keeps answered false and its output is discarded.
        answered = quick(context);
    } catch (const std::exception& e) {
        platform::LogWarning("quick answer of " + std::string(page_name) + ": " + e.what());
    } catch (...) {
        platform::LogWarning("quick answer of " + std::string(page_name) + " failed");
    }
    context.EndPage();
    if (!answered) return std::nullopt;
    return context.Response()->TakeFinished();
}

platform::HttpResponse StatusPage(int status) {
    std::string text;
    switch (status) {
        case 301:
            text = "301 Moved Permanently";
            break;
        case 400:
            text = "400 Bad Request";
            break;
        case 404:
            text = "404 Not Found";
            break;
        case 405:
            text = "405 Method Not Allowed";
            break;
        case 408:
            text = "408 Request Timeout";
            break;
        case 413:
            text = "413 Payload Too Large";
            break;
        case 431:
            text = "431 Request Header Fields Too Large";
            break;
        case 500:
            text = "500 Internal Server Error";
            break;
        case 503:
            text = "503 Service Unavailable";
            break;
        default:
            // A status without a text of its own is shown as its bare number, so 418 gives a page
            // titled "418".
            text = std::to_string(status);
            break;
    }
    platform::HttpResponse out;
    out.status = status;
    out.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    out.headers.emplace_back("Cache-Control", "no-cache");
    out.body =
        "<html><head><title>" + text + "</title></head><body><h1>" + text + "</h1></body></html>\n";
    return out;
}

}  // namespace zv::server

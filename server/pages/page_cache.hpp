// The page cache of the site's front pages: a page first asks for its stored copy and serves it
// filled for the visitor; otherwise it builds itself and stores the result when the site asks.
//
// The settings "CacheIndex", "CacheStaple" and "CacheContent" hold each kind's lifetime in
// minutes; 0, empty or not a number leaves that kind uncached. The home page (one copy) lives in
// the Application store ("Zavio.Index", read through ICache). Section list pages and content
// pages, of which there are many and whose lifetimes run to days, are files under cache/
// (cache/staple<id>/index_<PageNo>.xml and cache/staple<id>/<YYYYMMDD>/content_<id>_<PageId>.xml)
// that count as stored while younger than the lifetime. Every kind is also dropped at once by
// ClearCache when what it shows changes.
#pragma once

#include <cstdint>
#include <string>

#include "zv/platform/host.hpp"

namespace zv::front {
class ICore;
}
namespace zv::runtime {
class IRuntime;
}

namespace zv::server::pages {

// What a front page stores: its kind ("index", "staple", "content"), the section or content id,
// and for a content page its section id and Intime (the folder of its file).
struct StoredPage {
    std::string kind;
    int32_t id = 0;
    int32_t follow = 0;
    int32_t time = 0;
};

StoredPage HomePage();

// One front page's use of the cache. The page holds the host objects and its kernel itself, since
// this code runs outside the libraries whose per-page state ICore.OnStartPage filled.
class PageCache {
public:
    PageCache(platform::ScriptingContext& context, runtime::IRuntime& kernel, front::ICore& core)
        : context_(context), kernel_(kernel), core_(core) {}

    // The stored page that the request names: the section of "StapleId"; the content of
    // "ContentId" in the folder of its own section and day, read from its row (one lookup by key),
    // so that links with and without "Intime" find the same page. A content asked for under
    // another section than its own names no stored page.
    StoredPage SectionPage() const;
    StoredPage ContentPage() const;

    // When the kind is cached and a live stored copy exists, serves it and gives true: its final
    // bytes with the visitor's values put in when ICore keeps them, else the stored copy put
    // into the page in place of the page built so far; the page then goes straight to
    // Terminate. A stored copy that is no page tree is dropped, and the page is built afresh. A
    // visitor who came through a partner always gets a page built for him, since his back links
    // depend on where the section lies under the partner's.
    bool Serve(const StoredPage& page);
    // When the kind is cached and the section or content exists, stores the finished page
    // (SetExpires); a content page goes into the folder of the content's own section and day,
    // where ClearCache looks for it. Call it last, before Terminate.
    void Store(const StoredPage& page);

private:
    int32_t Lifetime(const StoredPage& page) const;
    int32_t QueryNumber(const char* key) const;
    // The page as it is to be stored, kind "" when its section or content does not exist.
    StoredPage Verified(const StoredPage& page) const;
    int32_t PageNumber(const StoredPage& page) const;
    std::string StoredFile(const StoredPage& page) const;
    bool ServeFromApplication(const StoredPage& page);
    bool ServeFromFile(const StoredPage& page, int32_t minutes);

    platform::ScriptingContext& context_;
    runtime::IRuntime& kernel_;
    front::ICore& core_;
};

}  // namespace zv::server::pages

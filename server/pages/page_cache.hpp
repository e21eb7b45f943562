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

    // The list page of the section id in the request ("StapleId") when that section exists (the
    // row ICore loaded, else read now), so that no visitor makes folders for sections that are not.
    StoredPage SectionPage();
    // The content page of the content id in the request ("ContentId"), its folder from its row
    // (the one ICore loaded, else read now), so that its file lies where ClearCache looks.
    StoredPage ContentPage();

    // When the kind is cached and a live stored copy exists, puts it into the page in place of
    // the page built so far and gives true: the page then goes straight to Terminate. A stored
    // copy that is no page tree is dropped, and the page is built afresh.
    bool Serve(const StoredPage& page);
    // When the kind is cached, stores the finished page (SetExpires). Call it last, before
    // Terminate.
    void Store(const StoredPage& page);

private:
    int32_t Lifetime(const StoredPage& page) const;
    int32_t PageNumber(const StoredPage& page) const;
    std::string StoredFile(const StoredPage& page) const;
    bool ServeFromApplication(const StoredPage& page);
    bool ServeFromFile(const StoredPage& page, int32_t minutes);

    platform::ScriptingContext& context_;
    runtime::IRuntime& kernel_;
    front::ICore& core_;
};

}  // namespace zv::server::pages

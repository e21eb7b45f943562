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
#include <memory>
#include <string>

#include "zv/platform/host.hpp"

namespace zv::front {
class ICore;
}
namespace zv::runtime {
class IRuntime;
}
namespace zv::platform::xml {
class Document;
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

// What a front page knew before it read anything: the count of database changes and the
// settings document with its count of edits. A hit it keeps for the network threads holds only
// while neither has moved, since the page read its answer (the content's folder, the partner,
// the settings) from them.
struct PageStart {
    uint64_t data_generation = 0;
    std::shared_ptr<platform::xml::Document> settings;
    uint64_t settings_edits = 0;
};
PageStart StartOfPage(const platform::ScriptingContext& context);

// The quick answer of the home, section and content pages: the hit that the page served for the
// same request (address, host and Accept header) from a stored page's kept bytes, answered again
// for a visitor who brings no visitor memory, while the stored page, the settings, the data and
// everything else the page read for it are unchanged.
bool ServeKeptHit(platform::ScriptingContext& context);

// One front page's use of the cache. The page holds the host objects and its kernel itself, since
// this code runs outside the libraries whose per-page state ICore.OnStartPage filled.
class PageCache {
public:
    PageCache(platform::ScriptingContext& context, runtime::IRuntime& kernel, front::ICore& core,
              PageStart start)
        : context_(context), kernel_(kernel), core_(core), start_(std::move(start)) {}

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
    // Keeps the hit just served for the quick answer of the same request.
    void KeepHit(bool in_application, const std::string& source, const std::string& stamp,
                 int32_t minutes);

    platform::ScriptingContext& context_;
    runtime::IRuntime& kernel_;
    front::ICore& core_;
    PageStart start_;
};

}  // namespace zv::server::pages

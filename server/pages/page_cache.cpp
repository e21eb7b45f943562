// The page cache of the site's front pages: reading stored pages back and storing built ones.
#include "page_cache.hpp"

#include <optional>

#include "zv/front/core.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/runtime/cache.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

// Only the home page, of which there is one copy, is kept in the Application store.
bool InApplication(const StoredPage& page) { return page.kind == "index"; }

// A section or content page without a section or content has nothing to store.
bool Named(const StoredPage& page) { return page.kind == "index" || page.id > 0; }

}  // namespace

StoredPage HomePage() { return StoredPage{"index"}; }

int32_t PageCache::QueryNumber(const char* key) const {
    // A visitor's id beyond 32 bits names no stored page rather than an error page.
    return shared::RequestLong(context_.Request()->QueryString().Get(key));
}

StoredPage PageCache::SectionPage() const { return StoredPage{"staple", QueryNumber("StapleId")}; }

StoredPage PageCache::ContentPage() const {
    const int32_t id = QueryNumber("ContentId");
    const front::ICore::TablePtr& row = core_.Content();
    if (row && id > 0 && shared::ToLng(row->Item("SeqId")) == id) {
        return StoredPage{"content", id, shared::ToLng(row->Item("StapleId")), shared::ToLng(row->Item("Intime"))};
    }
    return StoredPage{"content", id, QueryNumber("StapleId"), QueryNumber("Intime")};
}

StoredPage PageCache::Verified(const StoredPage& page) const {
    if (page.kind == "index") return page;
    if (page.id <= 0) return StoredPage{};
    const std::string where = "SeqId=" + std::to_string(page.id);
    if (page.kind == "staple") {
        const front::ICore::TablePtr& row = core_.Staple();
        if (row && shared::ToLng(row->Item("SeqId")) == page.id) return page;
        return kernel_.Table("ZAVIO_STAPLE")->Exec("SeqId", where) ? page : StoredPage{};
    }
    front::ICore::TablePtr row = core_.Content();
    if (!row || shared::ToLng(row->Item("SeqId")) != page.id) {
        row = kernel_.Table("ZAVIO_CONTENT");
        if (!row->Exec("SeqId,StapleId,Intime", where)) return StoredPage{};
    }
    return StoredPage{"content", page.id, shared::ToLng(row->Item("StapleId")), shared::ToLng(row->Item("Intime"))};
}

int32_t PageCache::Lifetime(const StoredPage& page) const {
    const char* key = page.kind == "index" ? "CacheIndex" : page.kind == "staple" ? "CacheStaple" : "CacheContent";
    const int32_t minutes = shared::ToLng(kernel_.Config(key));
    return minutes > 0 ? minutes : 0;
}

int32_t PageCache::PageNumber(const StoredPage& page) const {
    return page.kind == "content" ? core_.PageId() : core_.PageNo();
}

std::string PageCache::StoredFile(const StoredPage& page) const {
    const std::string number = std::to_string(PageNumber(page));
    if (page.kind == "staple") {
        return kernel_.MapPath("cache/staple" + std::to_string(page.id) + "/index_" + number + ".xml");
    }
    return kernel_.MapPath("cache/staple" + std::to_string(page.follow) + "/" +
                           shared::FormatDate(shared::StampToDate(page.time), "YYYYMMDD") + "/content_" +
                           std::to_string(page.id) + "_" + number + ".xml");
}

bool PageCache::ServeFromApplication(const StoredPage& page) {
    const std::string name = shared::StoredPageName(page.kind, page.id, PageNumber(page));
    runtime::ICache cache;
    const platform::Variant stored = cache.getCache(name);
    if (stored.IsEmpty()) return false;
    if (core_.LoadStoredPage(shared::ToStr(stored))) return true;
    platform::LogWarning("stored page " + name + " is no page tree; dropped");
    platform::Application& app = *context_.Application();
    for (const std::string& entry : {name, name + ".Expires"}) {
        app.Lock();
        app.Remove(shared::GetAppCacheKey(entry));
        app.UnLock();
    }
    return false;
}

bool PageCache::ServeFromFile(const StoredPage& page, int32_t minutes) {
    const std::string file = StoredFile(page);
    const std::optional<int64_t> written = platform::fs::ModifiedTime(file);
    if (!written) return false;
    // An old copy stays in place until the page built now replaces it.
    if (platform::UnixNow() - *written >= int64_t{minutes} * 60) return false;
    if (core_.LoadStoredFile(file)) return true;
    // Files are replaced whole, so a copy that does not load was damaged, or removed meanwhile.
    if (platform::fs::Exists(file)) {
        platform::LogWarning("stored page " + file + " is no page tree; dropped");
        (void)platform::fs::RemoveFile(file);
    }
    return false;
}

bool PageCache::Serve(const StoredPage& page) {
    if (!Named(page) || core_.Coop()) return false;
    const int32_t minutes = Lifetime(page);
    if (minutes == 0) return false;
    return InApplication(page) ? ServeFromApplication(page) : ServeFromFile(page, minutes);
}

void PageCache::Store(const StoredPage& page) {
    if (!Named(page)) return;
    const int32_t minutes = Lifetime(page);
    if (minutes == 0) return;
    const StoredPage stored = Verified(page);
    if (stored.kind.empty()) return;
    core_.SetExpires(stored.kind, minutes, InApplication(stored), stored.id, stored.follow, stored.time);
}

}  // namespace zv::server::pages

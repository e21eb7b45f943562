// The page cache of the site's front pages: reading stored pages back and storing built ones.
#include "page_cache.hpp"

#include <sys/stat.h>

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
    if (id <= 0) return StoredPage{"content"};
    // The folder comes from the content's own row, so that a link with or without "Intime" (or
    // with a stale one) finds the same stored page.
    front::ICore::TablePtr row = core_.Content();
    if (!row || shared::ToLng(row->Item("SeqId")) != id) {
        row = kernel_.Table("ZAVIO_CONTENT");
        if (!row->Exec("SeqId,StapleId,Intime", "SeqId=" + std::to_string(id)))
            return StoredPage{"content"};
    }
    // A content shown under another section (one that maps to the content's own) links to that
    // section, while its stored page lies in the folder of its own: such a page is not kept.
    const int32_t staple = shared::ToLng(row->Item("StapleId"));
    if (QueryNumber("StapleId") != staple) return StoredPage{"content"};
    return StoredPage{"content", id, staple, shared::ToLng(row->Item("Intime"))};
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
    return StoredPage{"content", page.id, shared::ToLng(row->Item("StapleId")),
                      shared::ToLng(row->Item("Intime"))};
}

int32_t PageCache::Lifetime(const StoredPage& page) const {
    const char* key = page.kind == "index"    ? "CacheIndex"
                      : page.kind == "staple" ? "CacheStaple"
                                              : "CacheContent";
    const int32_t minutes = shared::ToLng(kernel_.Config(key));
    return minutes > 0 ? minutes : 0;
}

int32_t PageCache::PageNumber(const StoredPage& page) const {
    return page.kind == "content" ? core_.PageId() : core_.PageNo();
}

std::string PageCache::StoredFile(const StoredPage& page) const {
    const std::string number = std::to_string(PageNumber(page));
    if (page.kind == "staple") {
        return kernel_.MapPath("cache/staple" + std::to_string(page.id) + "/index_" + number +
                               ".xml");
    }
    return kernel_.MapPath("cache/staple" + std::to_string(page.follow) + "/" +
                           shared::FormatDate(shared::StampToDate(page.time), "YYYYMMDD") +
                           "/content_" + std::to_string(page.id) + "_" + number + ".xml");
}

bool PageCache::ServeFromApplication(const StoredPage& page) {
    const std::string name = shared::StoredPageName(page.kind, page.id, PageNumber(page));
    runtime::ICache cache;
    const platform::Variant stored = cache.getCache(name);
    if (stored.IsEmpty()) return false;
    const std::string text = shared::ToStr(stored);
    // The text itself tells one stored version from the next.
    if (core_.ServeRendered(name, text)) return true;
    if (core_.LoadStoredPage(text)) return true;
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
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // An old copy stays in place until the page built now replaces it.
    if (platform::UnixNow() - int64_t{st.st_mtime} >= int64_t{minutes} * 60) return false;
    // Files are replaced whole (a new file under the name), so this tells one version from the
    // next.
    const std::string stamp = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                              std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
                              "." + std::to_string(st.st_mtim.tv_nsec);
    if (core_.ServeRendered(file, stamp)) return true;
    // A member's content page shows the content's phone link, which needs the content: the
    // stored page is filled for him as the page built for him is.
    if (page.kind == "content" && !core_.CheckContent()) return false;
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
    // A page built for a partner's visitor shows the partner's elements and leaves out what lies
    // outside the partner's sections: it is his alone, never stored for everyone.
    if (!Named(page) || core_.Coop()) return;
    const int32_t minutes = Lifetime(page);
    if (minutes == 0) return;
    const StoredPage stored = Verified(page);
    if (stored.kind.empty()) return;
    core_.SetExpires(stored.kind, minutes, InApplication(stored), stored.id, stored.follow,
                     stored.time);
}

}  // namespace zv::server::pages

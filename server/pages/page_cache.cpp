// The page cache of the site's front pages: reading stored pages back and storing built ones.
#include "page_cache.hpp"

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "access_rules.hpp"
#include "zv/front/core.hpp"
#include "zv/front/kept_hit.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/cache.hpp"
#include "zv/runtime/host_scope.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

// Only the home page, of which there is one copy, is kept in the Application store.
bool InApplication(const StoredPage& page) { return page.kind == "index"; }

// A section or content page without a section or content has nothing to store.
bool Named(const StoredPage& page) { return page.kind == "index" || page.id > 0; }

// The version of the stored file as text, while the file is younger than its lifetime; nullopt
// otherwise.
std::optional<std::string> LiveFileStamp(const std::string& file, int32_t minutes) {
    const std::optional<platform::fs::FileVersion> v = platform::fs::VersionOf(file);
    if (!v || !v->regular_file) return std::nullopt;
    // An old copy stays in place until the page built now replaces it.
    const int64_t modified = v->modified_ns / 1'000'000'000;
    if (platform::UnixNow() - modified >= int64_t{minutes} * 60) return std::nullopt;
    return std::to_string(v->device) + ":" + std::to_string(v->inode) + ":" +
           std::to_string(v->size) + ":" + std::to_string(v->modified_ns) + ":" +
           std::to_string(v->changed_ns);
}

// A hit kept for the quick answer, with what it rests on.
struct KeptTicket {
    std::shared_ptr<const front::KeptHit> hit;
    bool in_application = false;
    std::string source;  // the Application entry's name, or the stored file
    std::string stamp;   // the stored page's version when the hit was served
    int32_t minutes = 0;
    PageStart start;
};

// The kept hits of the process by request, in a few independently locked parts; a part that
// fills up starts again empty.
class KeptHits {
public:
    static KeptHits& Shared() {
        // Never destroyed: network threads may still look up while the process ends.
        static auto* hits = new KeptHits();
        return *hits;
    }

    std::shared_ptr<const KeptTicket> Find(const std::string& key) {
        Part& part = PartOf(key);
        const std::lock_guard lock(part.mu);
        const auto it = part.tickets.find(key);
        return it == part.tickets.end() ? nullptr : it->second;
    }

    void Keep(const std::string& key, std::shared_ptr<const KeptTicket> ticket) {
        Part& part = PartOf(key);
        std::unordered_map<std::string, std::shared_ptr<const KeptTicket>> dropped;
        const std::lock_guard lock(part.mu);
        if (part.tickets.size() >= kPerPart && part.tickets.count(key) == 0)
            dropped.swap(part.tickets);
        part.tickets.insert_or_assign(key, std::move(ticket));
    }

private:
    static constexpr std::size_t kParts = 16;
    static constexpr std::size_t kPerPart = 512;
    struct Part {
        std::mutex mu;
        std::unordered_map<std::string, std::shared_ptr<const KeptTicket>> tickets;
    };
    Part& PartOf(const std::string& key) { return parts_[std::hash<std::string>{}(key) % kParts]; }
    std::array<Part, kParts> parts_;
};

// A longer request names no kept hit.
constexpr std::size_t kMaxKeptKey = 2048;

// What names a kept hit: the site, the page, the query without the visitor id (every visitor's
// own), the host and the Accept header (the markup and the picture types). Everything else that
// the page reads of the request is checked when the hit is answered again. nullopt for a request
// that is no GET or HEAD, or too long.
std::optional<std::string> KeptHitKey(const platform::ScriptingContext& context) {
    const platform::Request& request = *context.Request();
    const std::string& method = request.Http().method;
    if (method != "GET" && method != "HEAD") return std::nullopt;
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(context.Application().get()));
    key += '\n';
    key += platform::LCase(request.ServerVariables("SCRIPT_NAME"));
    key += '\n';
    const std::string query = request.ServerVariables("QUERY_STRING");
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string_view piece = std::string_view(query).substr(start, end - start);
        start = end + 1;
        // Empty pieces say nothing to the page.
        if (piece.empty() || platform::IEquals(piece.substr(0, piece.find('=')), "MEMID")) continue;
        key += piece;
        key += '&';
    }
    key += '\n';
    key += request.ServerVariables("HTTP_HOST");
    key += '\n';
    key += request.ServerVariables("HTTP_ACCEPT");
    if (key.size() > kMaxKeptKey) return std::nullopt;
    return key;
}

}  // namespace

PageStart StartOfPage(const platform::ScriptingContext& context) {
    PageStart start;
    start.data_generation = platform::db::DataGeneration();
    const platform::Variant entry =
        context.Application()->Get(shared::GetAppCacheKey("Zavio.Config"));
    start.settings = entry.ObjectAs<platform::xml::Document>();
    if (start.settings) start.settings_edits = start.settings->EditCount();
    return start;
}

bool ServeKeptHit(platform::ScriptingContext& context) {
    const std::optional<std::string> key = KeptHitKey(context);
    if (!key) return false;
    const std::shared_ptr<const KeptTicket> ticket = KeptHits::Shared().Find(*key);
    if (!ticket || platform::db::DataGeneration() != ticket->start.data_generation) return false;
    const shared::HostScope host(context);
    const auto settings = shared::GetAppCache("Zavio.Config").ObjectAs<platform::xml::Document>();
    if (settings != ticket->start.settings || settings->EditCount() != ticket->start.settings_edits)
        return false;
    if (ticket->in_application) {
        const runtime::HostScope kernel_host(context);
        runtime::ICache cache;
        const platform::Variant stored = cache.getCache(ticket->source);
        if (stored.IsEmpty() || shared::ToStr(stored) != ticket->stamp) return false;
    } else if (LiveFileStamp(ticket->source, ticket->minutes) != ticket->stamp) {
        return false;
    }
    return ticket->hit->Serve(context);
}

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
    if (core_.ServeRendered(name, text)) {
        KeepHit(true, name, text, 0);
        return true;
    }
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
    const std::optional<std::string> stamp = LiveFileStamp(file, minutes);
    if (!stamp) return false;
    if (core_.ServeRendered(file, *stamp)) {
        KeepHit(false, file, *stamp, minutes);
        return true;
    }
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

void PageCache::KeepHit(bool in_application, const std::string& source, const std::string& stamp,
                        int32_t minutes) {
    const std::shared_ptr<const front::KeptHit> hit = core_.TakeKeptHit();
    if (!hit || !start_.settings) return;
    // The access rules read the visitor's address and handset, which name no kept hit: with
    // rules set, every request goes through the page.
    if (AccessRulesSet(kernel_)) return;
    const std::optional<std::string> key = KeptHitKey(context_);
    if (!key) return;
    auto ticket = std::make_shared<KeptTicket>();
    ticket->hit = hit;
    ticket->in_application = in_application;
    ticket->source = source;
    ticket->stamp = stamp;
    ticket->minutes = minutes;
    ticket->start = start_;
    KeptHits::Shared().Keep(*key, std::move(ticket));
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

// ICore: stored pages kept as their final bytes per kind of visitor, with the per-visitor values
// left open and put in on each delivery, so that serving a stored page does no XML work.
//
// The bytes are made once by filling the stored page with markers in place of the visitor's
// values and sending it through the stylesheet; each marker's place in the output is kept. A
// visitor's values then go straight into those places when each of them reads the same in the
// output as it would through the fill and the stylesheet: no character that the XML text, the
// stylesheets or the serialiser would change ("&", "<", ">", quotes, "$", controls; the site's
// stylesheets write XML, which keeps other characters as they are). Any other value makes the
// page go the whole way, as it always could. When the
// bytes are made, they are checked against the page built the whole way for that visitor, and are
// never used when the two differ.
#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/front/kept_hit.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/host_scope.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

namespace {

constexpr int32_t kMemberStatus = 9999;

// A marker is "zQv", three digits (the slot) and "vQz": letters and digits only, which neither
// the XML text, the stylesheets nor the serialiser change.
constexpr std::string_view kMarkerOpen = "zQv";
constexpr std::string_view kMarkerClose = "vQz";
constexpr std::size_t kMarkerLength = 9;
constexpr std::size_t kMaxSlots = 1000;

// A Host header longer than this names no kept page (an address of that length is no site's).
constexpr std::size_t kMaxKeyPart = 256;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The entry links' text that the fill puts in for a member or for any other visitor ("\x01"
// while the store holds none).
std::string EntryText(bool member) {
    const Variant entry = shared::GetAppCache("Zavio.User.Entry");
    return entry.IsArray() ? shared::ToStr(entry.AsArray()(member ? 1 : 0)) : "\x01";
}

// Whether the value reads the same in the output as in the fill's text, wherever it stands.
bool Plain(std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' ||
            c == '$') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Whether the value goes into kept bytes as it stands: it reads the same there as through the
// fill and the stylesheet, and XML can hold it.
bool ICore::FitsKeptBytes(const std::string& value) {
    return Plain(value) && DropXmlForbidden(value) == value;
}

struct ICore::RenderedPage {
    struct Use {
        std::size_t slot;
    };
    std::string stamp;
    std::shared_ptr<const void> stylesheet;
    std::string content_type;
    std::vector<SpliceSlot> slots;
    std::vector<std::string> texts;  // the bytes around the uses: one more than there are uses
    std::vector<Use> uses;
    bool spliceable = false;

    std::size_t Size() const {
        std::size_t n = stamp.size() + 256;
        for (const auto& t : texts) n += t.size() + 32;
        for (const auto& s : slots) n += s.name.size() + 32;
        return n + uses.size() * sizeof(Use);
    }
};

namespace {

// The kept pages of the process, the least recently used dropped first past the bounds.
template <class Page>
class RenderedPages {
public:
    static RenderedPages& Shared() {
        // Never destroyed: pages of other threads may still look up while the process ends.
        static auto* pages = new RenderedPages();
        return *pages;
    }

    std::shared_ptr<const Page> Find(const std::string& key) {
        std::lock_guard lock(mu_);
        const auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second.position);
        return it->second.page;
    }

    // True when the key was seen before (kept or only noted); notes it otherwise.
    bool Seen(const std::string& key) {
        {
            std::lock_guard lock(mu_);
            if (entries_.count(key) != 0) return true;
        }
        Keep(key, nullptr);
        return false;
    }

    void Keep(const std::string& key, std::shared_ptr<const Page> page) {
        const std::size_t size = (page ? page->Size() : 0) + key.size() + 64;
        if (size > kMaxBytes / 8) return;
        std::lock_guard lock(mu_);
        if (const auto it = entries_.find(key); it != entries_.end()) {
            bytes_ -= it->second.size;
            order_.erase(it->second.position);
            entries_.erase(it);
        }
        while (!order_.empty() && (bytes_ + size > kMaxBytes || entries_.size() >= kMaxEntries)) {
            const auto last = entries_.find(order_.back());
            bytes_ -= last->second.size;
            entries_.erase(last);
            order_.pop_back();
        }
        order_.push_front(key);
        entries_.emplace(key, Entry{std::move(page), order_.begin(), size});
        bytes_ += size;
    }

private:
    static constexpr std::size_t kMaxBytes = 64u << 20;
    static constexpr std::size_t kMaxEntries = 8192;

    struct Entry {
        std::shared_ptr<const Page> page;
        std::list<std::string>::iterator position;
        std::size_t size;
    };
    std::mutex mu_;
    std::list<std::string> order_;  // most recently used first
    std::unordered_map<std::string, Entry> entries_;
    std::size_t bytes_ = 0;
};

}  // namespace

std::string ICore::SpliceMarker(SpliceSlot slot) const {
    std::vector<SpliceSlot>& slots = *splice_slots_;
    std::size_t index = 0;
    while (index < slots.size() &&
           (slots[index].kind != slot.kind || slots[index].name != slot.name))
        ++index;
    if (index == slots.size()) slots.push_back(std::move(slot));
    std::string digits = std::to_string(index);
    digits.insert(0, 3 - std::min<std::size_t>(3, digits.size()), '0');
    return std::string(kMarkerOpen) + digits + std::string(kMarkerClose);
}

std::string ICore::RenderKey(const std::string& source) const {
    if (site_base_.size() > kMaxKeyPart) return {};
    const bool member = user_ && shared::ToLng(user_->Item("Status")) >= kMemberStatus;
    // What the fill takes from elsewhere than the page and the visitor's own values: the entry
    // links, the picture types the site converts, and a member's content phone.
    std::string key = source;
    key += '\n';
    key += std::to_string(std::hash<std::string>{}(EntryText(member)));
    key += '\n';
    key += shared::ToStr(Kernel().Config("AllowImage"));
    if (member && content_) {
        key += '\n';
        key += shared::ToStr(content_->Item("Phone"));
    }
    key += '\n';
    key += xml_->ContentType();
    key += '\n';
    key += xml_->Translator();
    key += '\n';
    key += member ? 'm' : 'v';
    for (const bool accepted : {accept_gif_, accept_png_, accept_jpg_, accept_wbmp_})
        key += accepted ? '1' : '0';
    key += '\n';
    key += site_base_;
    return key;
}

bool ICore::ServeRendered(const std::string& source, const std::string& stamp) {
    candidate_key_.clear();
    pending_key_.clear();
    if (!initialized_ || coop_ || !export_ || !xml_) return false;
    const std::string key = RenderKey(source);
    if (key.empty()) return false;
    const std::shared_ptr<const RenderedPage> page =
        RenderedPages<RenderedPage>::Shared().Find(key);
    if (page && page->stamp == stamp && page->stylesheet == xml_->CurrentStylesheet()) {
        if (!page->spliceable) return false;
        const std::vector<std::optional<std::string>> values = SpliceValues(*page);
        std::optional<std::string> bytes = JoinSplice(*page, values);
        if (!bytes) return false;
        rendered_body_ = std::move(bytes);
        rendered_type_ = page->content_type;
        decorated_ = true;  // the stored page carries its body style and hit beacon
        KeepHit(page, values);
        return true;
    }
    candidate_key_ = key;
    candidate_stamp_ = stamp;
    return false;
}

std::optional<std::string> ICore::ServeBuilt(const std::string& unfilled) {
    if (coop_ || !pending_key_.empty()) return std::nullopt;
    const std::string key =
        RenderKey("built\n" + std::to_string(std::hash<std::string>{}(unfilled)));
    if (key.empty()) return std::nullopt;
    auto& pages = RenderedPages<RenderedPage>::Shared();
    const std::shared_ptr<const RenderedPage> page = pages.Find(key);
    if (page && page->stamp == unfilled && page->stylesheet == xml_->CurrentStylesheet()) {
        if (!page->spliceable) return std::nullopt;
        std::optional<std::string> bytes = Splice(*page);
        if (bytes) rendered_type_ = page->content_type;
        return bytes;
    }
    // Bytes are made for a page text only when it comes a second time: pages that differ each
    // time (a random advertisement) would only pay for them.
    if (!page && !pages.Seen(key)) return std::nullopt;
    pending_key_ = key;
    pending_stamp_ = unfilled;
    return std::nullopt;
}

std::shared_ptr<ICore::RenderedPage> ICore::MakeRendered(const std::string& unfilled) {
    auto page = std::make_shared<RenderedPage>();
    page->stamp = pending_stamp_;
    page->content_type = xml_->ContentType();

    // The carried values and the return address become markers too, for the time of the fill.
    struct Restore {
        ICore& core;
        QueryList query;
        std::string referer;
        ~Restore() {
            core.query_ = std::move(query);
            core.referer_ = std::move(referer);
            core.splice_slots_ = nullptr;
        }
    } restore{*this, query_, referer_};
    splice_slots_ = &page->slots;
    for (auto& [key, value] : query_)
        value = Variant(SpliceMarker(SpliceSlot{SpliceSlot::Kind::kCarried, key}));
    referer_ = SpliceMarker(SpliceSlot{SpliceSlot::Kind::kReferer, {}});
    const std::string marked = FillPlaceholders(unfilled);
    if (page->slots.size() > kMaxSlots) return nullptr;

    std::optional<markup::IXML::Rendering> rendering = xml_->Render(marked);
    if (!rendering) return nullptr;
    page->stylesheet = std::move(rendering->stylesheet);
    const std::string& bytes = rendering->bytes;

    std::size_t copied = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != kMarkerOpen[0] || bytes.compare(i, kMarkerOpen.size(), kMarkerOpen) != 0)
            continue;
        if (i + kMarkerLength > bytes.size() || !IsDigit(bytes[i + 3]) || !IsDigit(bytes[i + 4]) ||
            !IsDigit(bytes[i + 5]) ||
            bytes.compare(i + 6, kMarkerClose.size(), kMarkerClose) != 0) {
            continue;
        }
        const auto slot = static_cast<std::size_t>(bytes[i + 3] - '0') * 100 +
                          static_cast<std::size_t>(bytes[i + 4] - '0') * 10 +
                          static_cast<std::size_t>(bytes[i + 5] - '0');
        if (slot >= page->slots.size()) continue;
        page->texts.push_back(bytes.substr(copied, i - copied));
        page->uses.push_back(RenderedPage::Use{slot});
        copied = i + kMarkerLength;
        i = copied - 1;
    }
    page->texts.push_back(bytes.substr(copied));
    return page;
}

void ICore::KeepRendered(std::shared_ptr<RenderedPage> page, std::string_view written) const {
    const std::optional<std::string> spliced = Splice(*page);
    if (!spliced) return;  // this visitor's values say nothing of the bytes: the next one tries
    page->spliceable = *spliced == written;
    if (!page->spliceable) {
        platform::LogWarning(
            "stored page " + pending_key_.substr(0, pending_key_.find('\n')) +
            ": its kept bytes differ from the page built for the visitor; not used");
    }
    RenderedPages<RenderedPage>::Shared().Keep(pending_key_, std::move(page));
}

std::vector<std::optional<std::string>> ICore::SpliceValues(const RenderedPage& page) const {
    std::vector<std::optional<std::string>> values(page.slots.size());
    std::optional<std::vector<PageValue>> page_values;
    const platform::Date now = platform::Now();
    platform::Server& server = shared::Srv();
    std::vector<bool> used(page.slots.size(), false);
    for (const RenderedPage::Use& use : page.uses) used[use.slot] = true;
    for (std::size_t i = 0; i < page.slots.size(); ++i) {
        if (!used[i]) continue;
        const SpliceSlot& slot = page.slots[i];
        switch (slot.kind) {
            case SpliceSlot::Kind::kCarried:
                for (const auto& [key, value] : query_) {
                    if (key == slot.name) values[i] = server.URLEncode(shared::ToStr(value));
                }
                break;
            case SpliceSlot::Kind::kReferer:
                values[i] = server.URLEncode(referer_);
                break;
            case SpliceSlot::Kind::kValue:
                if (!page_values) page_values = CollectPageValues();
                for (const PageValue& v : *page_values) {
                    if (v.placeholder == slot.name) values[i] = v.value;
                }
                break;
            case SpliceSlot::Kind::kTime:
                values[i] = shared::FormatDate(now, slot.name);
                break;
        }
    }
    return values;
}

std::optional<std::string> ICore::JoinSplice(
    const RenderedPage& page, const std::vector<std::optional<std::string>>& values) {
    for (const auto& value : values) {
        if (value && !FitsKeptBytes(*value)) return std::nullopt;
    }
    std::size_t size = 0;
    for (const auto& t : page.texts) size += t.size();
    std::string out;
    out.reserve(size + page.uses.size() * 40);
    for (std::size_t i = 0; i < page.uses.size(); ++i) {
        const std::optional<std::string>& value = values[page.uses[i].slot];
        if (!value) return std::nullopt;
        out += page.texts[i];
        out += *value;
    }
    out += page.texts.back();
    return out;
}

std::optional<std::string> ICore::Splice(const RenderedPage& page) const {
    return JoinSplice(page, SpliceValues(page));
}

// What a kept hit holds: the page's bytes, each slot's value as the hit gave it or the value
// that is read afresh for each answer, and what the page read to choose them.
struct KeptHit::Data {
    enum class Live { kFixed, kVisitorId, kVisitCount, kUserCount, kOnlineCount, kTime };
    struct Slot {
        Live live = Live::kFixed;
        std::optional<std::string> text;  // the fixed value, or the time format
    };
    std::shared_ptr<const ICore::RenderedPage> page;  // its bytes, content type and stylesheet
    std::vector<Slot> slots;
    std::string stylesheet_path;
    std::string home;
    std::string entry_text;
    std::vector<std::string> guest;  // the guest record as text
    bool counts_visit = false;
};

namespace {

// The guest record of the store as text, when it is there with its first use filled in so far
// that this request's page would not change it; nullopt otherwise.
std::optional<std::vector<std::string>> FilledGuestRecord() {
    const Variant record = shared::GetAppCache(kGuestEntry);
    if (!record.IsArray()) return std::nullopt;
    const platform::Array& values = record.AsArray();
    if (values.UBound() < 6) return std::nullopt;
    std::vector<std::string> out;
    try {
        const auto last = static_cast<int32_t>(kGuestColumns.size()) - 1;
        for (int32_t i = 0; i <= std::min(values.UBound(), last); ++i)
            out.push_back(shared::ToStr(values(i)));
    } catch (const platform::ComError&) {
        return std::nullopt;
    }
    if (out[4].empty() || out[4] == "0" || out[5].empty()) return std::nullopt;
    // The handset of the first use is taken from the first visitor who names one.
    if (out[6].empty() && !shared::Req().ServerVariables("HTTP_USER_AGENT").empty())
        return std::nullopt;
    return out;
}

}  // namespace

void ICore::KeepHit(std::shared_ptr<const RenderedPage> page,
                    const std::vector<std::optional<std::string>>& values) {
    // A member's page, or one whose guest came from the database (the first page of the
    // process), reads what the next visitor's would not.
    if (!guest_from_store_ || !user_ ||
        shared::ToLng(user_->Item("UserId")) != runtime::kGuestUserId)
        return;
    std::optional<std::vector<std::string>> guest = FilledGuestRecord();
    if (!guest) return;
    auto data = std::make_unique<KeptHit::Data>();
    data->slots.resize(page->slots.size());
    for (std::size_t i = 0; i < page->slots.size(); ++i) {
        const SpliceSlot& slot = page->slots[i];
        KeptHit::Data::Slot& kept = data->slots[i];
        kept.text = values[i];
        if (slot.kind == SpliceSlot::Kind::kCarried && slot.name == "MEMID") {
            kept.live = KeptHit::Data::Live::kVisitorId;
        } else if (slot.kind == SpliceSlot::Kind::kTime) {
            kept.live = KeptHit::Data::Live::kTime;
            kept.text = slot.name;
        } else if (slot.kind == SpliceSlot::Kind::kValue && slot.name == "$(VisitCount)") {
            kept.live = KeptHit::Data::Live::kVisitCount;
        } else if (slot.kind == SpliceSlot::Kind::kValue && slot.name == "$(UserCount)") {
            kept.live = KeptHit::Data::Live::kUserCount;
        } else if (slot.kind == SpliceSlot::Kind::kValue && slot.name == "$(OnlineCount)") {
            kept.live = KeptHit::Data::Live::kOnlineCount;
        }
    }
    data->page = std::move(page);
    data->stylesheet_path = xml_->StylesheetPath();
    data->home = shared::ToStr(shared::GetAppCache("Zavio.Home"));
    data->entry_text = EntryText(false);
    data->guest = std::move(*guest);
    data->counts_visit = counted_visit_;
    kept_hit_ = std::shared_ptr<const KeptHit>(new KeptHit(std::move(data)));
}

std::shared_ptr<const KeptHit> ICore::TakeKeptHit() noexcept { return std::move(kept_hit_); }

KeptHit::KeptHit(std::unique_ptr<Data> data) : data_(std::move(data)) {}

KeptHit::~KeptHit() = default;

bool KeptHit::Serve(const platform::ScriptingContext& context) const {
    // This library's and the kernel's view of the host, as the page's objects take them.
    const shared::HostScope front_host(context);
    const runtime::HostScope kernel_host(context);
    const Data& d = *data_;
    // Everything the page reads to choose its answer, before anything is sent or counted.
    if (runtime::IMemroy::RequestNamesStoredMemory()) return false;
    if (shared::ToStr(shared::GetAppCache("Zavio.Home")) != d.home) return false;
    if (EntryText(false) != d.entry_text) return false;
    if (FilledGuestRecord() != d.guest) return false;
    if (platform::xml::Stylesheet::Cached(d.stylesheet_path).stylesheet != d.page->stylesheet)
        return false;

    const platform::Date now = platform::Now();
    std::vector<std::optional<std::string>> values(d.slots.size());
    try {
        for (std::size_t i = 0; i < d.slots.size(); ++i) {
            const Data::Slot& slot = d.slots[i];
            switch (slot.live) {
                case Data::Live::kFixed:
                    values[i] = slot.text;
                    break;
                case Data::Live::kVisitorId:
                case Data::Live::kVisitCount:
                    break;  // made when the visit is answered
                case Data::Live::kUserCount:
                    values[i] = ICore::ReadStatistics("Zavio.Env.Day", 2);
                    break;
                case Data::Live::kOnlineCount:
                    values[i] = ICore::ReadStatistics("Zavio.Env.Minute", 0);
                    break;
                case Data::Live::kTime:
                    values[i] = shared::FormatDate(now, *slot.text);
                    break;
            }
        }
    } catch (const std::exception&) {
        return false;  // the page would leave that value unfilled, and so not use its bytes
    }
    for (const auto& value : values) {
        if (value && !ICore::FitsKeptBytes(*value)) return false;
    }

    // The visit, the visitor's new id and its cookie, the probe cookie: as the page's start. The
    // network thread never waits for a page that holds the Application lock.
    if (d.counts_visit && !ICore::TryCountVisit()) return false;
    const runtime::IMemroy memory;
    (void)ICore::ProbeCookie();
    for (std::size_t i = 0; i < d.slots.size(); ++i) {
        if (d.slots[i].live == Data::Live::kVisitorId) values[i] = memory.MemoryId();
        if (d.slots[i].live == Data::Live::kVisitCount)
            values[i] = std::to_string(std::max(0, ICore::GetVisitCount()));
    }
    std::optional<std::string> bytes = ICore::JoinSplice(*d.page, values);
    if (!bytes) {
        platform::LogWarning("kept hit: its values no longer fit its bytes");
        return false;
    }
    platform::Response& response = shared::Resp();
    response.SetContentType(d.page->content_type);
    response.SetCharset("utf-8");
    response.BinaryWrite(*bytes);
    return true;
}

}  // namespace zv::front

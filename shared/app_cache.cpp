// Application-store access.
#include "zv/shared/app_cache.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zv/platform/utf8.hpp"
#include "zv/shared/host_state.hpp"

namespace zv::shared {

std::string GetAppCacheKey(std::string_view name) {
    std::string key = "VBS_Cache_";
    key.reserve(key.size() + name.size());
    for (char c : name) key.push_back(c == '.' ? '_' : c);
    return key;
}

namespace {

// The entries this thread read last, each with its reading of the store; checking a reading
// costs one atomic load against the key building, upper-casing, lock and search of a read.
struct KeptRead {
    uint64_t store = 0;  // Application::Id; 0 for none
    std::string name;
    platform::Application::Reading reading;
};
constexpr std::size_t kKeptReads = 64;  // a power of two
thread_local std::array<KeptRead, kKeptReads> t_kept;

std::size_t KeptSlot(std::string_view name) noexcept {
    // The length and the first and last eight bytes tell the names a page reads apart well
    // enough; the name itself is compared afterwards.
    uint64_t head = 0;
    uint64_t tail = 0;
    const std::size_t n = name.size();
    if (n >= sizeof head) {
        std::memcpy(&head, name.data(), sizeof head);
        std::memcpy(&tail, name.data() + n - sizeof tail, sizeof tail);
    } else if (n > 0) {
        std::memcpy(&head, name.data(), n);
    }
    const uint64_t h = ((head ^ n) * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL);
    return static_cast<std::size_t>(h >> 58) & (kKeptReads - 1);
}

// Objects are not kept: the store releases an object when its entry goes, and a thread's kept
// reading must not hold it beyond that. Long texts are not worth keeping: copying them costs more
// than reading them.
bool Keepable(const platform::Variant& value) noexcept {
    constexpr std::size_t kLongest = 4096;
    switch (value.Type()) {
        case platform::VarType::kObject:
            return false;
        case platform::VarType::kString:
            return value.AsString().size() <= kLongest;
        case platform::VarType::kBytes:
            return value.AsBytes().size() <= kLongest;
        default:
            return true;
    }
}

}  // namespace

platform::Variant GetAppCache(std::string_view name) {
    platform::Application& app = App();
    KeptRead& kept = t_kept[KeptSlot(name)];
    if (kept.store == app.Id() && kept.name == name && app.Unchanged(kept.reading)) {
        const auto& value = kept.reading.Value();
        return value ? *value : platform::Variant();
    }
    // A short key is made on the stack.
    constexpr std::string_view kPrefix = "VBS_Cache_";
    std::array<char, 96> buffer{};
    platform::Application::Reading reading;
    if (kPrefix.size() + name.size() > buffer.size()) {
        reading = app.Read(GetAppCacheKey(name));
    } else {
        std::copy(kPrefix.begin(), kPrefix.end(), buffer.begin());
        std::size_t n = kPrefix.size();
        for (const char c : name) buffer[n++] = c == '.' ? '_' : c;
        reading = app.Read(std::string_view(buffer.data(), n));
    }
    const std::shared_ptr<const platform::Variant> value = reading.Value();
    if (!value || Keepable(*value)) {
        kept.store = app.Id();
        kept.name.assign(name);
        kept.reading = std::move(reading);
    } else if (kept.store != 0) {
        kept = KeptRead{};
    }
    return value ? *value : platform::Variant();
}

void SetAppCache(std::string_view name, platform::Variant value) {
    App().Set(GetAppCacheKey(name), std::move(value));
}

platform::Variant UpdateAppCache(
    std::string_view name,
    const std::function<std::optional<platform::Variant>(const platform::Variant&)>& change) {
    return App().Update(GetAppCacheKey(name), change);
}

std::optional<platform::Variant> TryUpdateAppCache(
    std::string_view name,
    const std::function<std::optional<platform::Variant>(const platform::Variant&)>& change) {
    return App().TryUpdate(GetAppCacheKey(name), change);
}

void RemoveAppCache(std::string_view name) { App().Remove(GetAppCacheKey(name)); }

void RemoveAppCacheFamily(std::string_view name) {
    platform::Application& app = App();
    // Stored keys come back upper-cased; "." in names is "_" in keys.
    const std::string key = platform::UCase(GetAppCacheKey(name));
    for (const std::string& stored : app.Keys()) {
        if (stored == key || stored.rfind(key + "_", 0) == 0) app.Remove(stored);
    }
}

bool InList(std::string_view list, std::string_view item, bool exact) {
    if (list.empty()) return false;
    const std::string wanted = exact ? std::string(item) : platform::LCase(item);
    std::size_t pos = 0;
    for (;;) {
        std::size_t bar = list.find('|', pos);
        const std::string_view entry =
            list.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos);
        if (exact ? entry == wanted : platform::LCase(entry) == wanted) return true;
        if (bar == std::string_view::npos) return false;
        pos = bar + 1;
    }
}

}  // namespace zv::shared

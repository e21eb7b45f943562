// Application-store access.
#include "zv/shared/app_cache.hpp"

#include <algorithm>
#include <array>

#include "zv/platform/utf8.hpp"
#include "zv/shared/host_state.hpp"

namespace zv::shared {

std::string GetAppCacheKey(std::string_view name) {
    std::string key = "VBS_Cache_";
    key.reserve(key.size() + name.size());
    for (char c : name) key.push_back(c == '.' ? '_' : c);
    return key;
}

platform::Variant GetAppCache(std::string_view name) {
    // Read many times on every page: a short key is made on the stack.
    constexpr std::string_view kPrefix = "VBS_Cache_";
    std::array<char, 96> buffer{};
    if (kPrefix.size() + name.size() > buffer.size()) return App().Get(GetAppCacheKey(name));
    std::copy(kPrefix.begin(), kPrefix.end(), buffer.begin());
    std::size_t n = kPrefix.size();
    for (const char c : name) buffer[n++] = c == '.' ? '_' : c;
    return App().Get(std::string_view(buffer.data(), n));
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

// ICache: expiring Application entries.
#include "zv/runtime/cache.hpp"

#include <string>

#include "zv/platform/clock.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/error.hpp"
#include "zv/shared/app_cache.hpp"

namespace zv::runtime {

using platform::Variant;

namespace {
std::string CompanionOf(std::string_view name) { return std::string(name) + ".Expires"; }

// The expiry as a local date-time; a companion that is no date raises the type-mismatch error.
platform::Date ExpiryOf(const Variant& v) {
    if (v.Type() == platform::VarType::kDate) return v.AsDate();
    throw platform::ComError(platform::err::kTypeMismatch, "类型不匹配: 过期时间不是日期",
                             "ICache");
}
}  // namespace

void ICache::setCache(std::string_view name, Variant value, const Variant& expires) {
    shared::SetAppCache(name, std::move(value));
    shared::SetAppCache(CompanionOf(name), expires);
}

Variant ICache::getCache(std::string_view name) {
    if (!IsCached(name)) return Variant();
    return shared::GetAppCache(name);
}

bool ICache::IsExpired(std::string_view name) {
    const Variant companion = shared::GetAppCache(CompanionOf(name));
    if (companion.IsEmpty()) return true;
    // Whole seconds from the expiry to now: still valid during the second of its expiry.
    return platform::Now().seconds - ExpiryOf(companion).seconds > 0;
}

bool ICache::IsCached(std::string_view name) {
    if (shared::GetAppCache(name).IsEmpty()) return false;
    if (IsExpired(name)) {
        PurgeCache(name);
        return false;
    }
    return true;
}

void ICache::PurgeCache(std::string_view name) {
    shared::RemoveAppCache(name);
    shared::RemoveAppCache(CompanionOf(name));
}

}  // namespace zv::runtime

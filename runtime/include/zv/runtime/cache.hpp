// ICache: Application entries with an expiry date kept in a companion entry "<name>.Expires".
#pragma once

#include <string_view>

#include "zv/platform/variant.hpp"
#include "zv/runtime/export.hpp"

namespace zv::runtime {

class ZV_RUNTIME_API ICache : public platform::Object {
public:
    // Stores the value, then its expiry date (a local date-time) in the companion entry.
    void setCache(std::string_view name, platform::Variant value, const platform::Variant& expires);
    // The value while present and not expired; an expired value is removed with its companion.
    platform::Variant getCache(std::string_view name);

private:
    static bool IsExpired(std::string_view name);
    static bool IsCached(std::string_view name);
    static void PurgeCache(std::string_view name);
};

}  // namespace zv::runtime

// Application-store access: one naming scheme ("VBS_Cache_" and the name with "." as "_") and
// one lock discipline for every entry the system keeps.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zv/platform/variant.hpp"

namespace zv::shared {

std::string GetAppCacheKey(std::string_view name);
// The entry's value; the empty value when absent. Takes no Application lock.
platform::Variant GetAppCache(std::string_view name);
// Stores the value under the Application lock (objects by reference, the rest by value).
void SetAppCache(std::string_view name, platform::Variant value);
// Reads and changes the entry in one step under the Application lock (see Application::Update);
// returns its value after the step.
platform::Variant UpdateAppCache(
    std::string_view name,
    const std::function<std::optional<platform::Variant>(const platform::Variant&)>& change);
// The same without waiting for a page that holds the Application lock: nothing then, with the
// entry unchanged (see Application::TryUpdate).
std::optional<platform::Variant> TryUpdateAppCache(
    std::string_view name,
    const std::function<std::optional<platform::Variant>(const platform::Variant&)>& change);
// Removes the entry under the Application lock; an absent entry is no error.
void RemoveAppCache(std::string_view name);
// Removes the entry and every entry whose name continues it after a "." (its companions and the
// entries of its pages), each under the Application lock.
void RemoveAppCacheFamily(std::string_view name);

// True when the item equals one of the "|"-separated entries of the list; with exact false both
// sides are compared lower-cased.
bool InList(std::string_view list, std::string_view item, bool exact);

}  // namespace zv::shared

// The server's log: one line per event on standard error.
#pragma once

#include <string_view>

#include "zv/platform/export.hpp"

namespace zv::platform {

ZV_PLATFORM_API void LogLine(std::string_view level, std::string_view message) noexcept;
inline void LogError(std::string_view message) noexcept { LogLine("error", message); }
inline void LogWarning(std::string_view message) noexcept { LogLine("warning", message); }
inline void LogInfo(std::string_view message) noexcept { LogLine("info", message); }

}  // namespace zv::platform

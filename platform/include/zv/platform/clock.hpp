// The local clock: the process's time zone (set by the server's --timezone) turns Unix time into
// local date-times. Tests replace the time source.
#pragma once

#include <cstdint>
#include <functional>

#include "zv/platform/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::platform {

// Seconds since 1970-01-01 00:00:00 UTC.
ZV_PLATFORM_API int64_t UnixNow();
// The local date-time now.
ZV_PLATFORM_API Date Now();

ZV_PLATFORM_API Date UnixToLocal(int64_t unix_seconds);
ZV_PLATFORM_API int64_t LocalToUnix(Date local);

// Replaces the time source (nullptr restores the system clock). For tests.
ZV_PLATFORM_API void SetTimeSourceForTesting(std::function<int64_t()> source);

}  // namespace zv::platform

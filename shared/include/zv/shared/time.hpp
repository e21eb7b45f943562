// The system's one time format, Timeval (seconds from 1970-01-01 08:00:00 on the local clock),
// and the date formatter used by lists, page paths and file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zv/platform/variant.hpp"

namespace zv::shared {

// Whole seconds from the local date-time 1970-01-01 08:00:00, read with no time-zone conversion;
// in the server's default zone (UTC+8) it equals Unix time.
using Timeval = int32_t;

// The overflow error for a date-time outside the range of Timeval.
Timeval DateToStamp(platform::Date date);
platform::Date StampToDate(Timeval stamp);

// The number with a "0" in front when it is below 10.
std::string TwoDigits(int16_t n);

// "GMT" or "UTC" (any case) give the cookie-date form in universal time; any other format is a
// pattern whose tokens YYYY, YY, MM, DD, HH24, HH, MI, SS and WW are replaced in that order.
std::string FormatDate(platform::Date date, std::string_view format);

}  // namespace zv::shared

// The old runtime's conversions between values: text of numbers, booleans and dates, the numeric
// test, and whole-number conversion with banker's rounding and the overflow error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zv/platform/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::platform {

// The number that a text stands for under the numeric test: optional sign, digits, optional point
// and fraction, optional exponent, blanks around. nullopt when the text is not numeric.
ZV_PLATFORM_API std::optional<double> ParseNumber(std::string_view text);

// The numeric test: Empty, Boolean, whole numbers, doubles, and text that ParseNumber accepts.
ZV_PLATFORM_API bool IsNumeric(const Variant& v);

// Text of a double: up to 15 significant digits, scientific form below 1E-04 and from 1E+15.
ZV_PLATFORM_API std::string DoubleToText(double d);

// Text of a date-time: "2007-3-17 20:05:09"; the time is left out at midnight.
ZV_PLATFORM_API std::string DateToText(Date d);

// The standard conversion to text. Null raises "invalid use of Null", arrays and objects a type
// mismatch; Empty gives "", booleans "True" and "False".
ZV_PLATFORM_API std::string CStr(const Variant& v);

// The standard conversion to a double; text must be numeric, Null raises "invalid use of Null".
ZV_PLATFORM_API double CDbl(const Variant& v);

// Rounds half to even and raises the overflow error outside the 32-bit (16-bit) range.
ZV_PLATFORM_API int32_t CLng(const Variant& v);
ZV_PLATFORM_API int32_t RoundToLong(double d);
ZV_PLATFORM_API int16_t CInt(const Variant& v);

// Booleans: numbers are true when not 0; the texts "True" and "False" in any case, or numbers.
ZV_PLATFORM_API bool CBool(const Variant& v);

}  // namespace zv::platform

// Safe conversions of request, setting and database values, the UTF-8 encoder, the response
// writer and the display-width cut for handset lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zv/platform/variant.hpp"

namespace zv::shared {

// Text by the standard conversion; Null and Empty give "".
std::string ToStr(const platform::Variant& v);
// 0 when not numeric; otherwise rounded half to even, the overflow error outside 32 bits.
int32_t ToLng(const platform::Variant& v);
// ToLng reduced to its low 16 bits; the overflow error when those exceed 32767.
int16_t ToInt(const platform::Variant& v);
// A value from the request as a 32-bit whole number, rounded as ToLng rounds: 0 when it is not
// numeric or lies outside the range, so that a malformed link never becomes an error page.
int32_t RequestLong(std::string_view text);
// The value as a double when numeric, otherwise 0.
double ToDouble(const platform::Variant& v);

// The UTF-8 bytes of the text up to its first zero character.
platform::Bytes StringToUTF8(std::string_view text);

// Writes the value to the page's Response: UTF-8 bytes when its character set is "utf-8",
// otherwise through the Response's text write in the page's code page.
void Echo(const platform::Variant& v);
void EchoLine(const platform::Variant& v);

// The part of the text between two display-width positions (ASCII 1 column, others 2).
std::string MidWidth(std::string_view text, int32_t start, int32_t length);

}  // namespace zv::shared

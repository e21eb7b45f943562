// Character-level helpers over UTF-8 text: the system counts and cuts text by code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zv/platform/export.hpp"

namespace zv::platform {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes UTF-8; every invalid byte becomes U+FFFD.
ZV_PLATFORM_API std::u32string DecodeUtf8(std::string_view text);
ZV_PLATFORM_API void AppendUtf8(std::string& out, char32_t cp);
ZV_PLATFORM_API std::string EncodeUtf8(std::u32string_view text);

// Reads one code point at pos and advances pos; an invalid byte gives U+FFFD and advances by one.
ZV_PLATFORM_API char32_t NextCodePoint(std::string_view text, std::size_t& pos);

ZV_PLATFORM_API std::size_t CodePointCount(std::string_view text);

// The first count code points (Left), or count code points from the 1-based start (Mid).
ZV_PLATFORM_API std::string Utf8Left(std::string_view text, std::size_t count);
ZV_PLATFORM_API std::string Utf8Mid(std::string_view text, std::size_t start,
                                    std::size_t count = std::string::npos);

// Letter case of the ASCII letters; other characters are kept.
ZV_PLATFORM_API std::string UCase(std::string_view text);
ZV_PLATFORM_API std::string LCase(std::string_view text);
ZV_PLATFORM_API bool IEquals(std::string_view a, std::string_view b) noexcept;

// The value of a hexadecimal digit, -1 for any other character.
ZV_PLATFORM_API int HexDigitValue(char c) noexcept;

// Blanks (spaces) removed at both ends, as the old runtime's Trim.
ZV_PLATFORM_API std::string Trim(std::string_view text);

// Every occurrence of what replaced by with, left to right, without rescanning the replacement.
ZV_PLATFORM_API std::string Replace(std::string_view text, std::string_view what,
                                    std::string_view with);

}  // namespace zv::platform

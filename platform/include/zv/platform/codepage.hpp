// Conversion between the program's UTF-8 text and the code pages of files and the wire.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zv/platform/export.hpp"

namespace zv::platform {

inline constexpr int kCodePageGb = 936;  // also every "gb2312" name, as the old platform did
inline constexpr int kCodePageUtf8 = 65001;

// The code page of a character-set name ("gb2312", "GBK", "utf-8", ...), nullopt when unknown.
ZV_PLATFORM_API std::optional<int> CodePageOfCharset(std::string_view charset);

// UTF-8 text encoded in the code page; characters it cannot hold become "?".
ZV_PLATFORM_API std::string ToCodePage(std::string_view utf8, int code_page);
// Bytes in the code page decoded to UTF-8; bytes that do not decode become U+FFFD.
ZV_PLATFORM_API std::string FromCodePage(std::string_view bytes, int code_page);
// Whether the character can be written in the code page.
ZV_PLATFORM_API bool Encodable(char32_t cp, int code_page);

}  // namespace zv::platform

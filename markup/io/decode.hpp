// Request values as the reader keeps them: URL escapes turned into bytes, and bytes read as text
// in the code page the caller names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::markup::io {

inline constexpr int32_t kCodeUtf8 = 65001;

// A URL-decoded value: its bytes, and the characters that "%u" escapes named, each at the byte
// offset where it stood. The characters are kept apart from the bytes because the bytes that
// stand for them depend on the code page the value is finally read in.
struct RawValue {
    std::string bytes;
    std::vector<std::pair<std::size_t, char32_t>> named;

    bool Empty() const noexcept { return bytes.empty() && named.empty(); }
    void Append(std::string_view more);
    void Append(const RawValue& more);
};

// Decodes "+" and the escapes %XX and %uXXXX (a lower-case "u" only). Any other "%" ends the
// value: what was decoded before it is kept and the rest is dropped. A NUL (raw, %00 or %u0000)
// is dropped.
RawValue UrlDecode(std::string_view text);

// The value as bytes of the system code page (936); a named character it cannot hold is "?".
std::string AnsiBytes(const RawValue& value);

// The value as UTF-8 text: read as UTF-8 when the code is 65001 and in the system code page
// otherwise. Bytes that do not decode become U+FFFD; nothing after them is lost. The text holds
// no NUL: a zero byte is dropped.
std::string DecodeBytes(std::string_view bytes, int32_t code);
std::string DecodeBytes(const RawValue& value, int32_t code);

struct Pair {
    std::string name;  // decoded in the system code page
    RawValue value;
};

// Splits "a=1&b=2": pieces without "=" are skipped, a piece is split at its first "=".
std::vector<Pair> ParsePairs(std::string_view text);

}  // namespace zv::markup::io

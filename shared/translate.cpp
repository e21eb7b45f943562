// Conversions and the response writer.
#include "zv/shared/translate.hpp"

#include <optional>

#include "zv/platform/codepage.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/shared/host_state.hpp"

namespace zv::shared {

using platform::Variant;
using platform::VarType;

// Null and Empty are answered here and do not reach CStr, so callers can pass a database field
// without testing it first.
std::string ToStr(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return {};
    return platform::CStr(v);
}

int32_t ToLng(const Variant& v) {
    if (!platform::IsNumeric(v)) return 0;
    return platform::CLng(v);
}

// Keeps the low 16 bits, so 65537 becomes 1. They are widened as unsigned, which means CInt
// receives 0 to 65535.
int16_t ToInt(const Variant& v) {
    const int32_t l = ToLng(v);
    const auto low = static_cast<uint16_t>(static_cast<uint32_t>(l) & 0xFFFFU);
    return platform::CInt(Variant(static_cast<int32_t>(low)));
}

int32_t RequestLong(std::string_view text) {
    const std::optional<double> number = platform::ParseNumber(text);
    // The limits lie half a unit outside the 32-bit range because rounding follows: 2147483647.4
    // still fits, 2147483647.5 does not. Asking for "not inside" also turns NaN into 0.
    if (!number || !(*number > -2147483648.5 && *number < 2147483647.5)) return 0;
    return platform::RoundToLong(*number);
}

double ToDouble(const Variant& v) {
    if (!platform::IsNumeric(v)) return 0;
    return platform::CDbl(v);
}

platform::Bytes StringToUTF8(std::string_view text) {
    // The text ends at its first zero byte: "ab", a zero and "cd" give two bytes. The rest is
    // copied without conversion.
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    return platform::Bytes(text.begin(), text.end());
}

void Echo(const Variant& v) {
    // Empty writes nothing at all, whereas Null goes on and is written as an empty string.
    if (v.IsEmpty()) return;
    platform::Response& r = Resp();
    if (platform::LCase(r.Charset()) == "utf-8") {
        r.BinaryWrite(StringToUTF8(ToStr(v)));
    } else {
        r.Write(ToStr(v));
    }
}

// ToStr runs first, so an Empty value still produces the line end that Echo alone would skip.
void EchoLine(const Variant& v) { Echo(Variant(ToStr(v) + "\r\n")); }

// Cuts by columns, not characters: ASCII takes one, a character of the GB code page two. Start
// counts from 1 and a length of 0 returns the whole text. For "a图b", start 1 and length 3 give
// "a图".
std::string MidWidth(std::string_view text, int32_t start, int32_t length) {
    if (length == 0) return std::string(text);
    std::string out;
    int64_t running = 0;
    int64_t taken = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t begin = pos;
        const char32_t cp = platform::NextCodePoint(text, pos);
        int width = 2;
        if (cp >= 1 && cp <= 127) {
            width = 1;
        } else if (cp != 0 && !platform::Encodable(cp, platform::kCodePageGb)) {
            width = 1;  // written as "?" in the code page
        }
        running += width;
        // A character is skipped until its last column reaches start, so a wide one lying across
        // start is kept whole: "a图b" from 2 begins with "图".
        if (running < start) continue;
        out.append(text.substr(begin, pos - begin));
        taken += width;
        // Tested after appending, so a wide last character may pass the length by one column
        // rather than be split.
        if (taken >= length) break;
    }
    return out;
}

}  // namespace zv::shared

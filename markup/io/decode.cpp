// URL decoding and code-page decoding of request values.
#include "decode.hpp"

#include "zv/platform/codepage.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::markup::io {

namespace {

// The UTF-16 code unit of "%uXXXX" at pos, or -1 when the four digits are not there.
int32_t CodeUnitAt(std::string_view text, std::size_t pos) {
    // The length test comes first, so a position at or past the end simply gives -1 and callers
    // may ask without a check of their own.
    if (pos + 6 > text.size() || text[pos] != '%' || text[pos + 1] != 'u') return -1;
    int32_t unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int h = platform::HexDigitValue(text[pos + k]);
        if (h < 0) return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

int CodePageOf(int32_t code) {
    // The default 0, 936 and any unknown code all fall back to the GB page; no code is refused.
    return code == kCodeUtf8 ? platform::kCodePageUtf8 : platform::kCodePageGb;
}

}  // namespace

void RawValue::Append(std::string_view more) { bytes.append(more); }

void RawValue::Append(const RawValue& more) {
    // The offsets in more.named count from the start of its own bytes, so the old length is taken
    // before the append. With 3 bytes here, a character at offset 2 there lands at 5.
    const std::size_t shift = bytes.size();
    bytes.append(more.bytes);
    for (const auto& [at, cp] : more.named) named.emplace_back(at + shift, cp);
}

RawValue UrlDecode(std::string_view text) {
    RawValue out;
    out.bytes.reserve(text.size());
    // A NUL, sent as it is or escaped, is dropped: no value of a request carries one.
    const auto put = [&out](char byte) {
        if (byte != '\0') out.bytes.push_back(byte);
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '+') {
            out.bytes.push_back(' ');
            ++i;
        } else if (c != '%') {
            put(c);
            ++i;
        } else if (const int32_t unit = CodeUnitAt(text, i); unit >= 0) {
            i += 6;
            auto cp = static_cast<char32_t>(unit);
            // A character beyond the first plane comes as two escapes, a surrogate pair.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // The index moves past the second escape only if it is a low surrogate; otherwise
                // that escape is decoded by itself on the next round.
                const int32_t low = CodeUnitAt(text, i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // For %uD83D%uDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
                    i += 6;
                }
            }
            // Half of a pair standing alone is no character and could not be written as valid
            // UTF-8.
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = platform::kReplacementChar;
            // The offset is the count of bytes decoded so far: "a%u4E2Db" gives the bytes "ab" and
            // U+4E2D at offset 1.
            if (cp != 0) out.named.emplace_back(out.bytes.size(), cp);
        } else if (i + 2 < text.size() && platform::HexDigitValue(text[i + 1]) >= 0 &&
                   platform::HexDigitValue(text[i + 2]) >= 0) {
            put(static_cast<char>(platform::HexDigitValue(text[i + 1]) * 16 +
                                  platform::HexDigitValue(text[i + 2])));
            i += 3;
        } else {
            break;
        }
    }
    return out;
}

std::string AnsiBytes(const RawValue& value) {
    if (value.named.empty()) return value.bytes;
    std::string out;
    std::size_t from = 0;
    // Offsets never decrease, because decoding and Append both add at the end. Neighbouring
    // escapes share an offset, and the run between them is then empty.
    for (const auto& [at, cp] : value.named) {
        out.append(value.bytes, from, at - from);
        std::string one;
        platform::AppendUtf8(one, cp);
        out.append(platform::ToCodePage(one, platform::kCodePageGb));
        from = at;
    }
    out.append(value.bytes, from);
    return out;
}

std::string DecodeBytes(std::string_view bytes, int32_t code) {
    std::string text = platform::FromCodePage(bytes, CodePageOf(code));
    // Form fields of a multipart body are raw bytes: a NUL among them is dropped here.
    std::erase(text, '\0');
    return text;
}

std::string DecodeBytes(const RawValue& value, int32_t code) {
    if (value.named.empty()) return DecodeBytes(value.bytes, code);
    std::string out;
    std::size_t from = 0;
    const std::string_view bytes = value.bytes;
    for (const auto& [at, cp] : value.named) {
        // Each run is decoded by itself, so a multi-byte sequence interrupted by a named character
        // is not joined across it.
        out.append(DecodeBytes(bytes.substr(from, at - from), code));
        platform::AppendUtf8(out, cp);
        from = at;
    }
    out.append(DecodeBytes(bytes.substr(from), code));
    return out;
}

std::vector<Pair> ParsePairs(std::string_view text) {
    std::vector<Pair> out;
    std::size_t pos = 0;
    for (;;) {
        // Splitting comes before decoding, so an escaped separator stays data: "a%26b=1%3D2" is
        // one pair, "a&b" with "1=2". Empty text or a trailing "&" yields an empty piece, which
        // has no "=" and adds nothing, while "=5" gives a pair with an empty name.
        std::size_t amp = text.find('&', pos);
        const bool last = amp == std::string_view::npos;
        if (last) amp = text.size();
        const std::string_view piece = text.substr(pos, amp - pos);
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            out.push_back(
                {DecodeBytes(UrlDecode(piece.substr(0, eq)), 0), UrlDecode(piece.substr(eq + 1))});
        }
        if (last) break;
        pos = amp + 1;
    }
    return out;
}

}  // namespace zv::markup::io

// Code page 936 through glibc's iconv; UTF-8 is the program's own form.
#include "zv/platform/codepage.hpp"

#include <iconv.h>

#include <bitset>
#include <cerrno>
#include <memory>

#include "zv/platform/utf8.hpp"

namespace zv::platform {

namespace {

// What iconv_open gives when it cannot convert, as iconv defines it.
const iconv_t kNoConverter =
    reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr): iconv's own value

struct IconvCloser {
    void operator()(void* cd) const noexcept { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// One converter per thread and direction: iconv descriptors carry state and are not thread-safe.
iconv_t Converter(bool to_gb) {
    thread_local IconvHandle to_handle, from_handle;
    IconvHandle& h = to_gb ? to_handle : from_handle;
    if (!h) {
        iconv_t cd = to_gb ? iconv_open("CP936", "UTF-8") : iconv_open("UTF-8", "CP936");
        if (cd == kNoConverter) return cd;
        h.reset(cd);
    }
    return static_cast<iconv_t>(h.get());
}

// Converts one whole chunk; false when iconv refused it.
bool ConvertChunk(iconv_t cd, std::string_view in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char buf[64];
    const std::size_t start = out.size();
    while (src_left > 0) {
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out.resize(start);
            return false;
        }
    }
    char* dst = buf;
    std::size_t dst_left = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    return true;
}

}  // namespace

std::optional<int> CodePageOfCharset(std::string_view charset) {
    const std::string c = LCase(Trim(charset));
    if (c == "gb2312" || c == "gbk" || c == "cp936" || c == "x-gbk" || c == "936" ||
        c == "gb_2312-80") {
        return kCodePageGb;
    }
    if (c == "utf-8" || c == "utf8" || c == "65001") return kCodePageUtf8;
    return std::nullopt;
}

bool Encodable(char32_t cp, int code_page) {
    if (code_page != kCodePageGb || cp < 0x80) return true;
    // Widths of titles ask this for every character they hold: each answer of the basic plane is
    // kept per thread (2 bits a character), as the code page never changes.
    constexpr char32_t kPlane = 0x10000;
    thread_local std::unique_ptr<std::bitset<2 * kPlane>> known;
    if (cp < kPlane && known && (*known)[2 * cp]) return (*known)[2 * cp + 1];
    std::string one;
    AppendUtf8(one, cp);
    std::string out;
    iconv_t cd = Converter(true);
    if (cd == kNoConverter) return false;
    const bool encodable = ConvertChunk(cd, one, out);
    if (cp < kPlane) {
        if (!known) known = std::make_unique<std::bitset<2 * kPlane>>();
        (*known)[2 * cp] = true;
        (*known)[2 * cp + 1] = encodable;
    }
    return encodable;
}

std::string ToCodePage(std::string_view utf8, int code_page) {
    if (code_page != kCodePageGb) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    iconv_t cd = Converter(true);
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // ASCII runs pass through unchanged; everything else goes a character at a time so that
        // one character the code page lacks becomes "?" without losing the rest.
        const std::size_t begin = pos;
        while (pos < utf8.size() && static_cast<unsigned char>(utf8[pos]) < 0x80) ++pos;
        out.append(utf8.substr(begin, pos - begin));
        if (pos >= utf8.size()) break;
        const std::size_t char_begin = pos;
        const char32_t cp = NextCodePoint(utf8, pos);
        if (cp == kReplacementChar || cd == kNoConverter ||
            !ConvertChunk(cd, utf8.substr(char_begin, pos - char_begin), out)) {
            out.push_back('?');
        }
    }
    return out;
}

std::string FromCodePage(std::string_view bytes, int code_page) {
    if (code_page != kCodePageGb) {
        // Re-encoding repairs invalid sequences into U+FFFD.
        std::string out;
        out.reserve(bytes.size());
        for (std::size_t pos = 0; pos < bytes.size();) AppendUtf8(out, NextCodePoint(bytes, pos));
        return out;
    }
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    iconv_t cd = Converter(false);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        // A lead byte and its trail byte form one character of code page 936 (0x80 is the euro
        // sign).
        const std::size_t len = (b == 0x80 || pos + 1 >= bytes.size()) ? 1 : 2;
        if (cd == kNoConverter || !ConvertChunk(cd, bytes.substr(pos, len), out)) {
            AppendUtf8(out, kReplacementChar);
            pos += 1;
        } else {
            pos += len;
        }
    }
    return out;
}

}  // namespace zv::platform

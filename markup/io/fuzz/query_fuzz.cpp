// Fuzz target of the query decoder: the reader's own URL decoding and code-page decoding, and
// the host's decoder for the Request collections.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode.hpp"
#include "fuzz_check.hpp"
#include "zv/platform/host.hpp"

using zv::markup::io::fuzz::IsCleanText;
using zv::markup::io::fuzz::Require;

namespace {

std::string AsciiOf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
    }
    return out;
}

// The ASCII a value must keep when read as UTF-8: its ASCII bytes and its ASCII named
// characters, in order. Nothing may be dropped after a byte that does not decode.
std::string AsciiExpected(const zv::markup::io::RawValue& value) {
    std::string out;
    std::size_t from = 0;
    for (const auto& [at, cp] : value.named) {
        out += AsciiOf(std::string_view(value.bytes).substr(from, at - from));
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        from = at;
    }
    return out + AsciiOf(std::string_view(value.bytes).substr(from));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace io = zv::markup::io;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const io::RawValue whole = io::UrlDecode(text);
    Require(whole.bytes.size() <= text.size());
    const std::string utf8 = io::DecodeBytes(whole, io::kCodeUtf8);
    Require(IsCleanText(utf8));
    Require(AsciiOf(utf8) == AsciiExpected(whole));
    Require(IsCleanText(io::DecodeBytes(whole, 936)));
    io::AnsiBytes(whole);

    for (const io::Pair& pair : io::ParsePairs(text)) {
        Require(IsCleanText(pair.name));
        Require(IsCleanText(io::DecodeBytes(pair.value, io::kCodeUtf8)));
        Require(IsCleanText(io::DecodeBytes(pair.value, 0)));
    }

    for (int code_page : {936, 65001}) {
        Require(IsCleanText(zv::platform::UrlDecode(text, code_page)));
        zv::platform::Collection items;
        zv::platform::ParseUrlEncoded(text, code_page, items);
        for (const auto& [name, value] : items.Items())
            Require(IsCleanText(name) && IsCleanText(value));
    }
    return 0;
}

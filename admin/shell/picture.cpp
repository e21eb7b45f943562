// Picture kinds by their first bytes.
#include "shell/picture.hpp"

#include <cstdint>

#include "zv/shared/app_cache.hpp"

namespace zv::admin {

namespace {

bool StartsWith(const platform::Bytes& b, std::string_view magic) {
    if (b.size() < magic.size()) return false;
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (b[i] != static_cast<uint8_t>(magic[i])) return false;
    }
    return true;
}

uint32_t LittleEndian32(const platform::Bytes& b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

// A WAP bitmap has no signature: type 0, a fixed header of 0, the width and height as
// multi-byte numbers, then exactly one bit per pixel, each line padded to a byte.
bool IsWbmp(const platform::Bytes& b) {
    if (b.size() < 5 || b[0] != 0 || b[1] != 0) return false;
    std::size_t at = 2;
    auto read_number = [&](uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4 && at < b.size(); ++i) {
            const uint8_t byte = b[at++];
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) return true;
        }
        return false;
    };
    uint32_t width = 0;
    uint32_t height = 0;
    if (!read_number(width) || !read_number(height) || width == 0 || height == 0) return false;
    const uint64_t data = (uint64_t{width} + 7) / 8 * height;
    return b.size() - at == data;
}

}  // namespace

std::string PictureKind(const platform::Bytes& b) {
    if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a")) return "gif";
    if (StartsWith(b, "\x89PNG\r\n\x1A\n")) return "png";
    if (StartsWith(b, "\xFF\xD8\xFF")) return "jpg";
    if (StartsWith(b, "BM") && b.size() >= 26) {
        // The size of the bitmap's information header tells a bitmap from any text beginning "BM".
        switch (LittleEndian32(b, 14)) {
            case 12:
            case 40:
            case 52:
            case 56:
            case 64:
            case 108:
            case 124:
                return "bmp";
            default:
                return {};
        }
    }
    if (IsWbmp(b)) return "wbmp";
    return {};
}

std::string AllowedPictureExt(const platform::Bytes& bytes, std::string_view allowed) {
    std::string kind = PictureKind(bytes);
    if (kind.empty()) return {};
    if (shared::InList(allowed, kind, false)) return kind;
    if (kind == "jpg" && shared::InList(allowed, "jpeg", false)) return "jpeg";
    return {};
}

}  // namespace zv::admin

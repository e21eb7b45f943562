// Request bodies and picture headers for the request-reader tests, built byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::markup::testing {

// The bytes of a literal, NUL bytes included.
template <std::size_t N>
std::string Raw(const char (&bytes)[N]) {
    return std::string(bytes, N - 1);
}

struct PartSpec {
    std::string name;
    std::optional<std::string> file_name;  // nullopt for a plain field
    std::string data;
};

// A multipart/form-data body as browsers send it, closing boundary included.
inline std::string Multipart(std::string_view boundary, const std::vector<PartSpec>& parts) {
    std::string out;
    for (const PartSpec& p : parts) {
        out += "--" + std::string(boundary) + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + p.name + "\"";
        if (p.file_name)
            out += "; filename=\"" + *p.file_name + "\"\r\nContent-Type: application/octet-stream";
        out += "\r\n\r\n" + p.data + "\r\n";
    }
    out += "--" + std::string(boundary) + "--\r\n";
    return out;
}

inline void PutLe16(std::string& s, std::size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void PutBe16(std::string& s, std::size_t at, int v) {
    s[at] = static_cast<char>((v >> 8) & 0xFF);
    s[at + 1] = static_cast<char>(v & 0xFF);
}

// A GIF 89a header with its logical screen size and a trailer.
inline std::string Gif(int width, int height) {
    std::string s = Raw("GIF89a\0\0\0\0\x80\0\0");
    PutLe16(s, 6, width);
    PutLe16(s, 8, height);
    s += Raw("\0\0\0\xFF\xFF\xFF,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;");
    return s;
}

// The PNG signature and an IHDR chunk with 32-bit width and height.
inline std::string Png(uint32_t width, uint32_t height) {
    std::string s = Raw("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\0\0\0\0\0\x08\x02\0\0\0\0\0\0\0");
    for (int k = 0; k < 4; ++k) {
        s[16 + static_cast<std::size_t>(k)] = static_cast<char>((width >> (24 - 8 * k)) & 0xFF);
        s[20 + static_cast<std::size_t>(k)] = static_cast<char>((height >> (24 - 8 * k)) & 0xFF);
    }
    return s + Raw("\0\0\0\0IEND\xAE\x42\x60\x82");
}

// A 24-bit bitmap header; a negative height is a top-down bitmap.
inline std::string Bmp(int32_t width, int32_t height) {
    std::string s(54, '\0');
    s[0] = 'B';
    s[1] = 'M';
    PutLe16(s, 10, 54);
    PutLe16(s, 14, 40);
    for (int k = 0; k < 4; ++k) {
        s[18 + static_cast<std::size_t>(k)] =
            static_cast<char>((static_cast<uint32_t>(width) >> (8 * k)) & 0xFF);
        s[22 + static_cast<std::size_t>(k)] =
            static_cast<char>((static_cast<uint32_t>(height) >> (8 * k)) & 0xFF);
    }
    PutLe16(s, 26, 1);
    PutLe16(s, 28, 24);
    return s;
}

inline std::string Segment(uint8_t marker, std::string_view payload) {
    std::string s = Raw("\xFF");
    s.push_back(static_cast<char>(marker));
    s.push_back(static_cast<char>(((payload.size() + 2) >> 8) & 0xFF));
    s.push_back(static_cast<char>((payload.size() + 2) & 0xFF));
    return s + std::string(payload);
}

// A JPEG: an APP0 JFIF (or an APP1 Exif) segment, a quantisation and a Huffman table, then the
// frame header of the given kind (C0 baseline, C2 progressive), a scan and the end.
inline std::string Jpeg(int width, int height, uint8_t frame = 0xC0, bool exif = false) {
    std::string s = Raw("\xFF\xD8");
    if (exif) {
        s += Segment(0xE1, Raw("Exif\0\0MM\0\x2A\0\0\0\x08\0\0"));
    } else {
        s += Segment(0xE0, Raw("JFIF\0\x01\x01\0\0\x01\0\x01\0\0"));
    }
    s += Segment(0xDB, std::string(65, '\x01'));
    s += Segment(0xC4, Raw("\0") + std::string(16, '\0') + std::string(1, '\0'));
    std::string sof = Raw("\x08\0\0\0\0\x01\x01\x11\0");
    PutBe16(sof, 1, height);
    PutBe16(sof, 3, width);
    s += "\xFF\xFF";  // a fill byte before the marker
    s += Segment(frame, sof).substr(1);
    s += Segment(0xDA, Raw("\x01\x01\0\0\x3F\0"));
    s += Raw("\x12\x34\x56\x78");
    s += "\xFF\xD9";
    return s;
}

// A compound document (an office file) whose byte at offset 44 is kind.
inline std::string Compound(uint8_t kind) {
    std::string s = Raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    s.resize(512, '\0');
    s[44] = static_cast<char>(kind);
    return s;
}

}  // namespace zv::markup::testing

// Multipart splitting, file typing by first bytes and picture sizes from headers. Every read
// of the body is bounds-checked: a malformed body ends the walk or skips a part, never throws.
#include "multipart.hpp"

#include <string.h>  // NOLINT(modernize-deprecated-headers): memmem() is a GNU extension, declared here

#include <algorithm>
#include <optional>

#include "zv/platform/utf8.hpp"

namespace zv::markup::io {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBlankLine = "\r\n\r\n";

uint8_t At(std::string_view data, std::size_t pos) { return static_cast<uint8_t>(data[pos]); }

// The text between the start marker and the end marker after it: nullopt when the start marker
// is absent, "" when the end marker is absent or right after the start marker.
std::optional<std::string_view> GetBetween(std::string_view data, std::string_view start,
                                           std::string_view end) {
    const std::size_t s = data.find(start);
    if (s == std::string_view::npos) return std::nullopt;
    const std::size_t from = s + start.size();
    const std::size_t e = data.find(end, from);
    if (e == std::string_view::npos || e == from) return std::string_view{};
    return data.substr(from, e - from);
}

int16_t LittleEndian16(std::string_view data, std::size_t pos) {
    return static_cast<int16_t>(static_cast<uint16_t>(At(data, pos) | (At(data, pos + 1) << 8)));
}

// A big-endian 16-bit value, 0 when it does not fit a signed 16-bit number.
int16_t BigEndian16(std::string_view data, std::size_t pos) {
    const int v = (At(data, pos) << 8) | At(data, pos + 1);
    return v > 32767 ? int16_t{0} : static_cast<int16_t>(v);
}

// The first occurrence of what in data at or after from, npos when there is none. memmem stays
// linear in the searched length whatever the needle is, and the boundary (which may come from
// the body itself) is such a needle.
std::size_t FindBytes(std::string_view data, std::string_view what, std::size_t from) {
    if (from > data.size()) return std::string_view::npos;
    const void* hit = ::memmem(data.data() + from, data.size() - from, what.data(), what.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - data.data());
}

// Text of a part header (a name, a client file name) in the system code page.
std::string HeaderText(std::string_view bytes) { return DecodeBytes(bytes, 0); }

bool StartsWithAt(std::string_view data, std::size_t pos, std::string_view what) {
    return data.size() >= pos + what.size() && data.substr(pos, what.size()) == what;
}

}  // namespace

std::string ReadBody(int32_t total, const ReadPiece& read) {
    std::string body;
    if (total <= 0) return body;
    const auto want_total = static_cast<std::size_t>(total);
    body.reserve(want_total);
    while (body.size() < want_total) {
        const auto want =
            static_cast<int32_t>(std::min<std::size_t>(kPieceSize, want_total - body.size()));
        std::string piece = read(want);
        if (piece.empty()) break;
        if (piece.size() > static_cast<std::size_t>(want))
            piece.resize(static_cast<std::size_t>(want));
        body.append(piece);
    }
    return body;
}

std::string FindBoundary(std::string_view content_type, std::string_view body) {
    const std::string lower = platform::LCase(content_type);
    constexpr std::string_view kParam = "boundary=";
    if (const std::size_t at = lower.find(kParam); at != std::string::npos) {
        std::string_view value = content_type.substr(at + kParam.size());
        if (!value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            value = value.substr(0, value.find('"'));
        } else {
            value = value.substr(0, value.find_first_of("; \t"));
        }
        return std::string(value);
    }
    return std::string(GetBetween(body, "--", kCrLf).value_or(std::string_view{}));
}

std::vector<BodyPart> ParseMultipart(std::string_view body, std::string_view boundary,
                                     std::string_view allowed) {
    std::vector<BodyPart> parts;
    if (boundary.empty()) return parts;
    std::size_t p = FindBytes(body, boundary, 0);
    while (p != std::string_view::npos) {
        const std::size_t header_start = p + boundary.size() + kCrLf.size();
        if (header_start > body.size()) break;
        const std::size_t next = FindBytes(body, boundary, header_start);
        if (next == std::string_view::npos)
            break;  // a part without a closing boundary is incomplete
        // The blank line is looked for only up to the next boundary, so that every byte is
        // searched once. Headers that do not end there never ended: the part is skipped rather
        // than read with another part's name.
        const std::size_t blank = body.substr(header_start, next - header_start).find(kBlankLine);
        if (blank == std::string_view::npos) {
            p = next;
            continue;
        }
        const std::size_t header_end = header_start + blank;
        const std::string_view headers = body.substr(header_start, header_end - header_start);
        const auto name = GetBetween(headers, " name=\"", "\"");
        if (!name || name->empty()) break;

        const std::size_t data_start = header_end + kBlankLine.size();
        // The CR LF and "--" in front of the boundary are not data.
        const std::size_t data_length = next - data_start >= 4 ? next - data_start - 4 : 0;
        const std::string_view data = body.substr(data_start, data_length);

        BodyPart part;
        part.name = HeaderText(*name);
        // A name of NUL bytes only decodes to nothing: no name either.
        if (part.name.empty()) break;
        const auto file_name = GetBetween(headers, " filename=\"", "\"");
        if (!file_name) {
            part.data = std::string(data);
        } else {
            part.is_file = true;
            if (data.empty()) {
                part.status = true;  // the file field was left empty
            } else {
                const std::string client_name = HeaderText(*file_name);
                std::string type = DetectFileType(data);
                if (type.empty()) type = GetExtension(client_name);
                if (IsAllowedExt(type, allowed)) {
                    const PictureSize size = GetPictureSize(type, data);
                    part.data = std::string(data);
                    part.file_name = client_name;
                    part.ext = std::move(type);
                    part.width = size.width;
                    part.height = size.height;
                    part.status = true;
                }
            }
        }
        parts.push_back(std::move(part));
        p = next;
    }
    return parts;
}

SplitBody Split(std::string_view content_type, std::string_view body, std::string_view allowed) {
    SplitBody out;
    const std::string lower = platform::LCase(content_type);
    if (lower.find("application/x-www-form-urlencoded") != std::string::npos) {
        out.pairs = ParsePairs(body);
    } else if (lower.find("multipart/form-data") != std::string::npos) {
        const std::string boundary = FindBoundary(content_type, body);
        if (boundary.empty()) {
            out.no_boundary = true;
        } else {
            out.parts = ParseMultipart(body, boundary, allowed);
        }
    }
    return out;
}

std::string DetectFileType(std::string_view d) {
    if (d.size() < 4) return {};
    const uint8_t b0 = At(d, 0);
    const uint8_t b1 = At(d, 1);
    if (StartsWithAt(d, 0, "MZ")) return "exe";
    if (StartsWithAt(d, 0, "BM")) return "bmp";
    if (b0 == 0xFF && (b1 == 0xFB || b1 == 0xFA)) return "mp3";
    if (StartsWithAt(d, 0, "Rar")) return "rar";
    if (StartsWithAt(d, 0, "GIF")) return "gif";
    if (StartsWithAt(d, 0, "FWS") || StartsWithAt(d, 0, "CWS")) return "swf";
    if (StartsWithAt(d, 1, "PNG")) return "png";
    if (StartsWithAt(d, 1, "PDF")) return "pdf";
    if (StartsWithAt(d, 0, "RIFF")) return "wav";
    if (StartsWithAt(d, 0, ".RMF")) return "rm";
    if (StartsWithAt(d, 0, "ITSF")) return "chm";
    if (StartsWithAt(d, 0, "\xD0\xCF\x11\xE0")) {
        // A compound document: the byte at offset 44 tells a workbook from a text document.
        if (d.size() < 45) return {};
        if (At(d, 44) == 1) return "xls";
        if (At(d, 44) == 3) return "doc";
        return {};
    }
    if (d.size() >= 10 && StartsWithAt(d, 6, "JFIF")) return "jpg";
    return {};
}

PictureSize GetPictureSize(std::string_view type, std::string_view d) {
    if (type == "gif" && d.size() > 10) return {LittleEndian16(d, 6), LittleEndian16(d, 8)};
    if (type == "png" && d.size() > 24) return {BigEndian16(d, 18), BigEndian16(d, 22)};
    if (type == "bmp" && d.size() > 24) return {LittleEndian16(d, 18), LittleEndian16(d, 22)};
    if (type == "jpg") return GetJpegSize(d);
    return {};
}

PictureSize GetJpegSize(std::string_view d) {
    if (d.size() < 10) return {};
    const std::size_t last = d.size() - 1;
    std::size_t i = 2;
    bool found = false;
    while (i + 7 < last) {
        const uint8_t b = At(d, i);
        if (b == 0xFF) {  // a marker prefix or a fill byte
            ++i;
            continue;
        }
        if (b >= 0xC0 && b <= 0xC3) {  // start of frame
            found = true;
            break;
        }
        // Another segment: skip it by its length, then look for the next marker prefix.
        const std::size_t length = (static_cast<std::size_t>(At(d, i + 1)) << 8) | At(d, i + 2);
        std::size_t j = i + 1 + length;
        while (j <= last && At(d, j) != 0xFF) ++j;
        if (j > last) break;
        i = j;
    }
    if (!found || i + 7 > last) return {};
    return {BigEndian16(d, i + 6), BigEndian16(d, i + 4)};
}

std::string GetExtension(std::string_view file_name) {
    const std::size_t slash = file_name.find_last_of("/\\");
    const std::string_view base =
        slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string_view::npos ? std::string{} : std::string(base.substr(dot + 1));
}

bool IsAllowedExt(std::string_view ext, std::string_view allowed) {
    if (ext.empty()) return false;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t bar = allowed.find('|', pos);
        const std::string_view entry =
            allowed.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos);
        if (!entry.empty() && platform::IEquals(entry, ext)) return true;
        if (bar == std::string_view::npos) return false;
        pos = bar + 1;
    }
}

}  // namespace zv::markup::io

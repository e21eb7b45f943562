// The body half of the request reader: reading the body in pieces, finding the multipart
// boundary, splitting the parts, and typing and measuring uploaded files by their first bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "decode.hpp"

namespace zv::markup::io {

inline constexpr int32_t kPieceSize = 102400;

// Delivers up to want bytes of the body from where the last read ended; fewer (or none) when
// the client sends no more.
using ReadPiece = std::function<std::string(int32_t want)>;

// The body of total bytes, read in pieces of at most kPieceSize. No read asks for more than
// what remains of total, and a read that delivers nothing ends the body.
std::string ReadBody(int32_t total, const ReadPiece& read);

// The multipart boundary: the content type's "boundary=" parameter (quoted or not, ending at
// ";" or a blank), else the text between the body's first "--" and the CR LF after it. ""
// when there is none.
std::string FindBoundary(std::string_view content_type, std::string_view body);

struct BodyPart {
    std::string name;
    bool is_file = false;
    std::string data;       // the field's bytes, or the accepted file's bytes
    std::string file_name;  // the client's file name as sent; "" for a refused or empty file
    std::string ext;        // the file's type; "" for a refused or empty file
    int16_t width = 0;
    int16_t height = 0;
    bool status = false;  // a file that was not refused (accepted, or the field left empty)
};

// The parts of a multipart body in request order. allowed is the "|"-separated list of file
// types that are accepted.
std::vector<BodyPart> ParseMultipart(std::string_view body, std::string_view boundary,
                                     std::string_view allowed);

// A body split by its content type: url-encoded pairs (form fields), or multipart parts, or
// nothing for any other type. no_boundary marks a multipart body without a boundary.
struct SplitBody {
    bool no_boundary = false;
    std::vector<Pair> pairs;
    std::vector<BodyPart> parts;
};
SplitBody Split(std::string_view content_type, std::string_view body, std::string_view allowed);

// The type that the first bytes show ("gif", "jpg", "exe" ...), "" when they show none.
std::string DetectFileType(std::string_view data);

struct PictureSize {
    int16_t width = 0;
    int16_t height = 0;
};
// The size of a picture of that type read from its header; 0 by 0 for other types.
PictureSize GetPictureSize(std::string_view type, std::string_view data);
PictureSize GetJpegSize(std::string_view data);

// The extension of a client's file name: the text after the last "." of its last path segment,
// case kept; "" when it has none.
std::string GetExtension(std::string_view file_name);

// Whether ext is one of the "|"-separated entries, compared lower-cased. An empty entry (a list
// that starts or ends with "|", or holds "||") matches nothing, and neither does an empty ext.
bool IsAllowedExt(std::string_view ext, std::string_view allowed);

}  // namespace zv::markup::io

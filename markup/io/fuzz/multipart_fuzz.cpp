// Fuzz target of the body splitter. An input is the content type, a line feed, and the body;
// the body is delivered in pieces whose lengths come from the body itself, as a slow client
// might send it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "multipart.hpp"

using zv::markup::io::fuzz::IsCleanText;
using zv::markup::io::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace io = zv::markup::io;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line = input.find('\n');
    const std::string_view content_type =
        line == std::string_view::npos ? "multipart/form-data" : input.substr(0, line);
    const std::string_view sent = line == std::string_view::npos ? input : input.substr(line + 1);

    std::size_t pos = 0;
    const std::string body = io::ReadBody(static_cast<int32_t>(sent.size()), [&](int32_t want) {
        Require(want > 0 && static_cast<std::size_t>(want) <= sent.size() - pos);
        const std::size_t piece = pos < sent.size() ? 1 + static_cast<uint8_t>(sent[pos]) % 7 : 0;
        const std::string out(
            sent.substr(pos, std::min<std::size_t>(piece, static_cast<std::size_t>(want))));
        pos += out.size();
        return out;
    });
    Require(body == sent);

    const io::SplitBody split = io::Split(content_type, body, "gif|jpg|png|bmp|wbmp|txt|");
    for (const io::Pair& pair : split.pairs) {
        Require(IsCleanText(pair.name));
        Require(IsCleanText(io::DecodeBytes(pair.value, io::kCodeUtf8)));
        Require(IsCleanText(io::DecodeBytes(pair.value, 936)));
    }
    for (const io::BodyPart& part : split.parts) {
        Require(!part.name.empty() && IsCleanText(part.name) && IsCleanText(part.file_name));
        Require(part.data.size() <= body.size() && body.find(part.data) != std::string::npos);
        if (part.is_file) {
            // A refused file keeps nothing; an accepted one has an allowed, non-empty type.
            Require(part.status ||
                    (part.data.empty() && part.file_name.empty() && part.ext.empty()));
            Require(part.data.empty() || io::IsAllowedExt(part.ext, "gif|jpg|png|bmp|wbmp|txt|"));
            Require(part.ext.find_first_of("/\\") == std::string::npos);
        }
        Require(IsCleanText(io::DecodeBytes(part.data, io::kCodeUtf8)));
    }

    // The header readers on the raw bytes, whatever they are.
    const std::string type = io::DetectFileType(body);
    for (const char* t : {"gif", "png", "bmp", "jpg"}) io::GetPictureSize(t, body);
    io::GetPictureSize(type, body);
    return 0;
}

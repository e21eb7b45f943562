// Test pictures: small real image files of the site's formats, made with the image library.
#pragma once

#include <string>
#include <string_view>

namespace zv::testing {

struct PictureOptions {
    bool progressive = false;  // JPEG written as a progressive (C2) stream
    int frames = 1;            // GIF frames
};

// The bytes of a width x height picture in the given format ("GIF", "PNG", "JPEG", "BMP3",
// "WBMP", ...), each frame of another colour.
std::string MakePicture(std::string_view format, int width, int height,
                        PictureOptions options = {});

struct PictureInfo {
    std::string format;  // as the decoder names it ("GIF", "JPEG", ...)
    int width = 0;
    int height = 0;
    int frames = 0;
};
// What a picture file holds, decoded with the image library; frames 0 when it cannot be read.
PictureInfo InspectPicture(const std::string& path);

}  // namespace zv::testing

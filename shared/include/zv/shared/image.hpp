// Picture sizes read from file headers, and fitting pictures into the site's keep box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::shared {

// Width and height in pixels; (0, 0) means unknown.
struct ImageSize {
    int16_t width = 0;
    int16_t height = 0;
};

// The size in the header of a GIF, PNG, JFIF JPEG or BMP file; (0, 0) when the file cannot be
// read or is of another kind. A dimension that does not fit 16 bits signed is 0. Never throws.
ImageSize GetImageSize(const std::string& path);
// The same for a file's bytes already in memory.
ImageSize ReadImageSize(std::string_view data);

}  // namespace zv::shared

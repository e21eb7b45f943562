// Picture sizes read from file headers, and fitting pictures into the site's keep box.
#pragma once

#include <cstdint>
#include <optional>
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

// Shrinks or stretches the picture in place to fit width x height, keeping its proportions and
// its format (named by its extension). False when the file is missing or the resize fails; the
// file is then left as it was.
bool ResizeImage(const std::string& path, int16_t width, int16_t height);

// The picture's size after fitting it into the box: scaled down with ScaleImage when it is
// wider or taller, otherwise its size unchanged (and the file untouched); a size with a zero
// side is returned as it is.
ImageSize FitImage(const std::string& path, int16_t box_width, int16_t box_height);
// FitImage for a file that may be missing: nullopt when nothing is at path.
std::optional<ImageSize> FitPresentImage(const std::string& path, int16_t box_width,
                                         int16_t box_height);

// Resizes the width x height picture to the largest size of the same proportions within the
// box and returns that size; the given size when the resize fails.
ImageSize ScaleImage(const std::string& path, int16_t width, int16_t height, int16_t box_width,
                     int16_t box_height);

}  // namespace zv::shared

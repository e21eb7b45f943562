// The image tool: pictures of the site's formats resized in place and converted between formats.
// Only GIF, PNG, JPEG, BMP and WBMP are decoded, each by the coder that the file's extension
// names; every result goes to a temporary file renamed over the target, so a failure never
// damages the file that was there. None of these throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "zv/platform/export.hpp"

namespace zv::platform::image {

struct Limits {
    int64_t max_file_bytes = 32 * 1024 * 1024;  // of the file read
    int64_t max_pixels = 40'000'000;            // width x height of one frame
    int64_t max_total_pixels = 200'000'000;     // over all frames of an animation
    int32_t max_frames = 500;
    int64_t max_memory_bytes = 256 * 1024 * 1024;  // pixel memory before the library gives up
    std::chrono::milliseconds max_time{15000};     // of one resize or conversion
};

// Process-wide limits for every later call (the defaults above until changed).
ZV_PLATFORM_API void SetLimits(const Limits& limits);
ZV_PLATFORM_API Limits CurrentLimits();

// The coder for a file extension, in any case: "GIF", "PNG", "JPEG" (jpg, jpeg), "BMP", "WBMP";
// "" for any other.
ZV_PLATFORM_API std::string FormatOfExtension(std::string_view ext);

// Resizes the picture within width x height keeping its proportions (shrinking or enlarging),
// every frame of an animation, and writes it back in the format of its extension. False when
// the file is missing, not of its extension's format, over a limit, or cannot be written.
ZV_PLATFORM_API bool ResizeInPlace(const std::string& path, int32_t width, int32_t height);

// Writes the first frame of the source picture (its format named by its extension) to the
// target in the format of the target's extension.
ZV_PLATFORM_API bool Convert(const std::string& source, const std::string& target);

}  // namespace zv::platform::image

// The front site's image procedures: the address of a media item's size variant, the conversion
// of one picture file into another type, and the character tests of the front pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zv/front/export.hpp"

namespace zv::front {

// The site address images/<folder>/<YYYYMMDD of intime>/<mark in upper-case hex><letter>.<ext
// lower-cased> under the site root: the thumbnail ("F") or preview ("P") beside a media file.
ZV_FRONT_API std::string GetMatterVariantURL(int16_t category, int32_t intime, int32_t mark,
                                             std::string_view letter, std::string_view ext);

// Writes the source picture to the target in the type of the target's extension (only the first
// frame of an animation); a file of the same type is copied. False when the source is missing or
// the conversion fails; never throws.
ZV_FRONT_API bool ConvertImage(const std::string& source, const std::string& target) noexcept;

// "0" to "9"; "A" to "Z" and "a" to "z"; either.
ZV_FRONT_API bool IsDigitCode(int32_t code) noexcept;
ZV_FRONT_API bool IsLetterCode(int32_t code) noexcept;
ZV_FRONT_API bool IsLetterOrDigitCode(int32_t code) noexcept;
// True when the text is not empty and every character is a digit "0" to "9".
ZV_FRONT_API bool IsDigits(std::string_view text) noexcept;

}  // namespace zv::front

// Pictures uploaded through the console: their kind read from their first bytes, never from the
// name the browser sent.
#pragma once

#include <string>
#include <string_view>

#include "zv/platform/variant.hpp"

namespace zv::admin {

// "gif", "png", "jpg", "bmp" or "wbmp" when the bytes begin as a picture of that kind does; ""
// otherwise.
std::string PictureKind(const platform::Bytes& bytes);

// The lower-case extension under which the picture is stored when its kind is one of the "|"-list
// allowed (a JPEG as "jpg", or as "jpeg" when only that is listed); "" when it is not a picture
// or not allowed.
std::string AllowedPictureExt(const platform::Bytes& bytes, std::string_view allowed);

}  // namespace zv::admin

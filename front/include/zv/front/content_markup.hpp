// What the site's pages need to know of the content markup outside the page builders: whether a
// content's body shows a given media item.
#pragma once

#include <cstdint>
#include <string_view>

#include "zv/front/export.hpp"

namespace zv::front {

// True when the body holds a media tag ("[image,id=...]", "[ring,...", "[video,...", "[soft,...")
// written as the content page renders it and naming the item with that mark.
ZV_FRONT_API bool ShowsMatter(std::string_view body, int32_t mark);

}  // namespace zv::front

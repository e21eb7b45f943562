// The markup library's classes by ProgID.
#pragma once

#include "zv/markup/export.hpp"

namespace zv::markup {

// Registers "ZVMarkup.IXML", "ZVMarkup.IIO" and "ZVMarkup.IForm" with the host.
ZV_MARKUP_API void RegisterClasses();

}  // namespace zv::markup

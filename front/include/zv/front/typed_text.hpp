// Text that a member typed, made safe to write into a front page by the site's own pages.
#pragma once

#include <string>
#include <string_view>

#include "zv/front/export.hpp"

namespace zv::front {

// The text with every "$(" broken up, as the message pages show typed text: the end-of-page fill
// then leaves it as the member typed it instead of filling it as a placeholder.
ZV_FRONT_API std::string ShownTyped(std::string_view typed);

}  // namespace zv::front

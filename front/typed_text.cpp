// The satellites' defusing of typed text, offered to the site's own pages.
#include "zv/front/typed_text.hpp"

#include "satellite.hpp"

namespace zv::front {

std::string ShownTyped(std::string_view typed) { return satellite::Shown(typed); }

}  // namespace zv::front

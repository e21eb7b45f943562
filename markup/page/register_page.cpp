// ProgIDs of the page tree.
#include <memory>

#include "zv/markup/ixml.hpp"
#include "zv/platform/registry.hpp"

namespace zv::markup {

void RegisterPageClasses() {
    platform::RegisterClass("ZVMarkup.IXML", [] { return std::make_shared<IXML>(); });
}

}  // namespace zv::markup

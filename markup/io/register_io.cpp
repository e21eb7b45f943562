// ProgIDs of the request reader.
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/registry.hpp"

namespace zv::markup {

void RegisterIoClasses() {
    platform::RegisterClass("ZVMarkup.IIO", [] { return std::make_shared<IIO>(); });
    platform::RegisterClass("ZVMarkup.IForm", [] { return std::make_shared<IForm>(); });
}

}  // namespace zv::markup

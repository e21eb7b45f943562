// ICore: the per-visitor filling of a finished page's XML text, and the page's hit beacon.
#include "zv/front/core.hpp"

namespace zv::front {

std::string ICore::FillPlaceholders(std::string text) {
    // The order matters: values filled by an earlier step may hold placeholders of a later one.
    // The entry links, back links, image sources and the content phone take their places here
    // as the operations that write them join.
    text = FillVisitorValues(std::move(text), ValueEscape::kXml);
    return FormatURL(text, true);
}

void ICore::ExportLogBeacon() {
    // The beacon image joins with the site's log page; until then a page carries none.
}

}  // namespace zv::front

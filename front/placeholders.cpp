// ICore: the per-visitor filling of a finished page's XML text, and the page's hit beacon.
#include "zv/front/core.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

std::string ICore::FillPlaceholders(std::string text) {
    // The order matters: values filled by an earlier step may hold placeholders of a later one.
    const Variant entry = shared::GetAppCache("Zavio.User.Entry");
    if (entry.IsArray() && entry.AsArray().UBound() >= 1) {
        const int32_t which = user_ && shared::ToLng(user_->Item("Status")) >= 9999 ? 1 : 0;
        text = platform::Replace(text, "$(UserEntry)", shared::ToStr(entry.AsArray()(which)));
    }
    text = FillVisitorValues(std::move(text), ValueEscape::kXml);
    for (const char* name : {"BackStaple", "BackTheme", "BackHome"}) text = ResolveBackLink(name, std::move(text));
    text = FormatURL(text, true);
    text = RewriteImageSources(text, false);
    text = RewriteImageSources(text, true);
    return FillContentPhone(std::move(text));
}

void ICore::ExportLogBeacon() {
    // The beacon image joins with the site's log page; until then a page carries none.
}

}  // namespace zv::front

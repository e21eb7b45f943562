// ICore: stand-ins for the back links, image sources and content phone of the page end while
// their own file is still on another branch. Every member here is weak: the full definitions replace
// them at link time as soon as they are built into the library, and this file then goes.
#include <string>
#include <vector>

#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/translate.hpp"

#define ZV_PENDING __attribute__((weak))

namespace zv::front {

using platform::Variant;

ZV_PENDING std::string ICore::ResolveBackLink(std::string_view name, std::string text) {
    const std::size_t start = text.find("$(" + std::string(name) + ",");
    if (start == std::string::npos) return text;
    const std::size_t end = text.find(')', start);
    if (end == std::string::npos) return text;
    const std::string placeholder = text.substr(start, end - start + 1);
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = placeholder.find(',', from);
        fields.push_back(placeholder.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    std::string replacement;
    if (fields.size() >= 4) {
        const bool dropped = (name == "BackStaple" && partner_root_ > 0 &&
                              shared::ToLng(Variant(shared::Req().QueryString().Get("StapleId"))) == partner_root_) ||
                             (name == "BackTheme" && partner_root_ > 0) || (name == "BackHome" && coop_);
        if (!dropped) {
            const std::string title = fields[3].substr(0, fields[3].size() - 1);
            replacement = BuildLinkMarkup(fields[2], title, fields[1] == "1" ? "theme.gif" : "", false);
        }
    }
    return platform::Replace(text, placeholder, replacement);
}

ZV_PENDING std::string ICore::RewriteImageSources(std::string_view text, bool escaped) {
    const std::string marker = escaped ? EscapeXML("<img src=\"") : std::string("<img src=\"");
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find(marker, pos);
        if (at == std::string_view::npos) break;
        const std::size_t begin = at + marker.size();
        const std::size_t quote = text.find('"', begin);
        if (quote == std::string_view::npos) break;
        out.append(text.substr(pos, begin - pos));
        out += getImagePath(text.substr(begin, quote - begin));
        pos = quote;
    }
    out.append(text.substr(pos));
    return out;
}

ZV_PENDING std::string ICore::FillContentPhone(std::string text) { return text; }

}  // namespace zv::front

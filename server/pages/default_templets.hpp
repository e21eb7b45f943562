// The site's own page templates: the layouts of the home, theme, section and content pages as
// template text, used when the registry names no template for a page and shipped by init as the
// registry's first entries.
#pragma once

#include <span>
#include <string_view>

namespace zv::server::pages {

// The registry's default types: 1 home page, 2 theme, 3 section, 4 content.
enum class TempletType { kHome = 1, kTheme = 2, kSection = 3, kContent = 4 };

struct DefaultTemplet {
    TempletType type;
    std::string_view name;  // the name init registers it under
    std::string_view body;
};

// One per default type, in type order.
std::span<const DefaultTemplet> DefaultTemplets();
std::string_view DefaultBody(TempletType type);

}  // namespace zv::server::pages

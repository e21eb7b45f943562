// Member-typed text made safe to show on a page.
#include "zv/front/member_text.hpp"

#include "zv/platform/utf8.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

namespace {

// The characters of XML 1.0.
bool IsXmlChar(char32_t c) {
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

std::string Shown(std::string_view typed) {
    std::string kept;
    kept.reserve(typed.size());
    for (std::size_t pos = 0; pos < typed.size();) {
        const std::size_t start = pos;
        const char32_t c = platform::NextCodePoint(typed, pos);
        if (IsXmlChar(c)) kept.append(typed.substr(start, pos - start));
    }
    // After the drop: a control character between "$" and "(" must not leave a placeholder.
    return platform::Replace(platform::Replace(kept, "$(", "$\u200B("), "%24%28", "%24\u200B%28");
}

std::string ShownColumn(const runtime::ITable& row, std::string_view column) {
    std::string text = shared::ToStr(row.Value(column));
    if (shared::ToLng(row.Value("UserId")) != 0) text = Shown(text);
    return text;
}

}  // namespace zv::front

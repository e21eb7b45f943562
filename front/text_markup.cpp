// The filter that administrators' and partners' text markup goes through before a page holds it.
#include "text_markup.hpp"

#include <array>
#include <cstdint>

#include "address.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"

namespace zv::front {

namespace {

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Attributes whose value is an address that a browser follows or loads.
bool IsAddressAttribute(std::string_view name) {
    static constexpr std::array<std::string_view, 13> kAddresses = {
        "href",   "src",  "action",   "formaction", "background", "poster", "lowsrc",
        "dynsrc", "data", "codebase", "cite",       "longdesc",   "usemap"};
    for (std::string_view a : kAddresses) {
        if (name == a) return true;
    }
    return false;
}

// Whether the value names a javascript:, vbscript: or data: address anywhere (a refresh time
// before it, a style's url( ...), read as a browser reads a scheme: tabs, line ends and control
// characters inside left out and letter case ignored.
bool NamesScriptAddress(std::string_view value) {
    std::string v;
    v.reserve(value.size());
    for (char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
        v.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    for (std::string_view scheme : {"javascript:", "vbscript:", "data:"}) {
        for (std::size_t at = v.find(scheme); at != std::string::npos;
             at = v.find(scheme, at + 1)) {
            if (at == 0 || !IsSchemeChar(v[at - 1])) return true;
        }
    }
    return false;
}

// Style text with its comments left out and its escapes read, as a browser's style parser reads it.
std::string CssDecoded(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    std::size_t i = 0;
    while (i < css.size()) {
        if (css.substr(i, 2) == "/*") {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
            continue;
        }
        if (css[i] != '\\' || i + 1 >= css.size()) {
            out.push_back(css[i++]);
            continue;
        }
        std::size_t j = i + 1;
        uint32_t code = 0;
        int digits = 0;
        while (j < css.size() && digits < 6 && platform::HexDigitValue(css[j]) >= 0) {
            code = code * 16 + static_cast<uint32_t>(platform::HexDigitValue(css[j]));
            ++j;
            ++digits;
        }
        if (digits > 0) {
            if (j < css.size() && (css[j] == ' ' || css[j] == '\t' || css[j] == '\n' ||
                                   css[j] == '\r' || css[j] == '\f')) {
                ++j;
            }
            if (code > 0 && code < 0x110000) platform::AppendUtf8(out, code);
        } else if (css[j] != '\n') {
            out.push_back(css[j++]);
        } else {
            ++j;  // an escaped line end continues the line
        }
        i = j;
    }
    return out;
}

class TextMarkupFilter final : public platform::xml::MarkupFilter {
public:
    TextMarkupFilter(std::string_view site_base, const std::vector<std::string>& carried)
        : site_base_(site_base), carried_(carried) {}

    bool OpenElement(std::string_view name) override {
        // Inline svg and math are read by browsers by other rules than HTML's, and their
        // animations set addresses through values of every name: none of it is kept. A base
        // element would move every address of the page, the site's own too, to another host.
        if (name == "script" || name == "svg" || name == "math" || name == "base") return false;
        open_.push_back(Open{open_.empty() ? false : open_.back().foreign_form});
        return true;
    }

    bool KeepAttribute(std::string_view element, std::string_view name,
                       std::string& value) override {
        if (name.substr(0, 2) == "on" || name == "srcdoc") return false;
        if (IsAddressAttribute(name)) {
            if (ClassifyAddress(value) == AddressKind::kRefused) return false;
            if (!IsOwnAddress(value, site_base_)) {
                RemoveCarried(value);
                if (element == "form" && name == "action") open_.back().foreign_form = true;
            }
        } else if (name != "title" && name != "alt") {
            // Titles and alternative texts are only shown; any other value may be read as an
            // address somewhere (a refresh, a style's picture, a plug-in's parameter).
            if (NamesScriptAddress(name == "style" ? CssDecoded(value) : value)) return false;
        }
        if (open_.back().foreign_form) RemoveCarried(value);
        return true;
    }

    void FilterText(std::string_view element, std::string& text) override {
        if (element == "style" && NamesScriptAddress(CssDecoded(text))) text.clear();
        if (!open_.empty() && open_.back().foreign_form) RemoveCarried(text);
    }

    void CloseElement(std::string_view) override { open_.pop_back(); }

private:
    struct Open {
        bool foreign_form;  // inside a form that posts to another host
    };

    void RemoveCarried(std::string& text) const {
        for (const std::string& placeholder : carried_) {
            text = platform::Replace(text, placeholder, "");
        }
    }

    std::string_view site_base_;
    const std::vector<std::string>& carried_;
    std::vector<Open> open_;
};

}  // namespace

std::string SafeTextMarkup(std::string_view markup, std::string_view site_base,
                           const std::vector<std::string>& carried_placeholders) {
    // Without a tag the text holds no element, attribute or address, and stays as it is.
    if (markup.find('<') == std::string_view::npos) return std::string(markup);
    TextMarkupFilter filter(site_base, carried_placeholders);
    return platform::xml::FilterHtmlFragment(markup, filter);
}

}  // namespace zv::front

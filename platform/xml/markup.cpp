// Markup fragments read by libxml2's HTML parser, walked with a filter and written back as
// well-formed XML.
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "internal.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"

namespace zv::platform::xml {

namespace {

using detail::C;

bool XmlAllows(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text as valid UTF-8 with only the characters XML allows (an invalid byte becomes U+FFFD),
// so that the parser never falls back to another encoding halfway through.
std::string CleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;  // start of the characters not yet copied
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) >= 0x20 &&
            static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t at = pos;
        const char32_t c = NextCodePoint(text, pos);
        const bool invalid = c == kReplacementChar && text.substr(at, 3) != "\xEF\xBF\xBD";
        if (XmlAllows(c) && !invalid) continue;
        out.append(text.substr(run, at - run));
        if (invalid) AppendUtf8(out, kReplacementChar);
        run = pos;
    }
    out.append(text.substr(run));
    return out;
}

// Appends the text escaped for character data, or for a double-quoted value (where tabs and line
// ends are written as references so that they survive the value's normalisation).
void AppendEscaped(std::string& out, std::string_view text, bool value) {
    const std::string_view special =
        value ? std::string_view("&<>\"\t\n\r") : std::string_view("&<>");
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find_first_of(special, pos);
        out.append(
            text.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
        if (at == std::string_view::npos) return;
        out += detail::CharacterReference(static_cast<unsigned char>(text[at]));
        pos = at + 1;
    }
}

// The elements that the parser makes around a fragment, or merges into when the fragment names
// them.
bool IsFrame(std::string_view name) { return name == "html" || name == "head" || name == "body"; }

// The elements of HTML that have no content and no end tag.
bool IsEmptyElement(std::string_view name) {
    static constexpr std::array<std::string_view, 19> kEmpty = {
        "area",  "base",    "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr", "img",
        "input", "isindex", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};
    return std::find(kEmpty.begin(), kEmpty.end(), name) != kEmpty.end();
}

// Attributes that would put the element into another namespace, or use a prefix nobody declared.
bool IsForeignAttribute(std::string_view name) {
    if (name == "xmlns" || name.substr(0, 6) == "xmlns:") return true;
    return name.find(':') != std::string_view::npos && name != "xml:lang" && name != "xml:space";
}

std::string AttributeValue(const xmlAttr* a) {
    // A value-less attribute (checked, selected) as XML writes it.
    if (a->children == nullptr) return C(a->name);
    xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
    std::string out = v != nullptr ? C(v) : "";
    xmlFree(v);
    return out;
}

void Walk(const xmlNode* first, std::string_view parent, MarkupFilter& filter, std::string& out) {
    for (const xmlNode* n = first; n != nullptr; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            std::string text = n->content != nullptr ? C(n->content) : "";
            filter.FilterText(parent, text);
            AppendEscaped(out, CleanText(text), false);
            continue;
        }
        if (n->type != XML_ELEMENT_NODE) continue;  // comments, instructions, references, DTDs
        const std::string name = C(n->name);
        if (IsFrame(name) || name.find(':') != std::string::npos) {
            Walk(n->children, parent, filter, out);
            continue;
        }
        if (!filter.OpenElement(name)) continue;
        out += "<" + name;
        std::vector<std::string> written;
        for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
            const std::string attribute = C(a->name);
            if (IsForeignAttribute(attribute) ||
                std::find(written.begin(), written.end(), attribute) != written.end()) {
                continue;
            }
            std::string value = AttributeValue(a);
            if (!filter.KeepAttribute(name, attribute, value)) continue;
            out += " " + attribute + "=\"";
            AppendEscaped(out, CleanText(value), true);
            out += "\"";
            written.push_back(attribute);
        }
        if (IsEmptyElement(name) && n->children == nullptr) {
            out += written.empty() ? "/>" : " />";
        } else {
            out += ">";
            Walk(n->children, name, filter, out);
            out += "</" + name + ">";
        }
        filter.CloseElement(name);
    }
}

}  // namespace

std::string FilterHtmlFragment(std::string_view markup, MarkupFilter& filter) {
    detail::InitLibrary();
    // Inside an open body the parser takes the fragment as it stands there; nothing follows it,
    // so that an unclosed value cannot run into text of ours.
    const std::string input = "<html><body>" + CleanText(markup);
    if (input.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
    detail::ErrorCapture quiet;
    const detail::DocPtr doc(
        htmlReadMemory(input.data(), static_cast<int>(input.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                           HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC));
    std::string out;
    if (doc) Walk(doc->children, "", filter, out);
    return out;
}

}  // namespace zv::platform::xml

// Writing a tree out as UTF-8 text, byte for byte as libxml2's own writer does it.
//
// libxml2 writes through an output buffer that re-encodes every piece and appends
// attribute text a few bytes at a time; a page is written once per request, and that
// writer was the largest single cost of building it. This one writes straight into the
// string. It knows the node kinds that pages and settings are made of; for any other kind,
// and for text libxml2 would complain about, it gives up and the caller lets libxml2 write
// the node, so what can be written never differs.
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <array>
#include <cstdint>

#include "internal.hpp"

namespace zv::platform::xml::detail {

namespace {

// Bytes that text content writes as references: the markup characters and a carriage
// return, which a reader would otherwise turn into a line feed.
constexpr std::array<bool, 256> kTextSpecial = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'<', '>', '&', '\r'}) t[c] = true;
    return t;
}();

// In attribute values white space other than the space is written as references too, so
// that a reader's normalisation gives the value back.
constexpr std::array<bool, 256> kAttributeSpecial = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'<', '>', '&', '\r', '\n', '\t', '"'}) t[c] = true;
    return t;
}();
// The same with every byte of a character beyond ASCII, for a document that names no encoding.
constexpr std::array<bool, 256> kAttributeSpecialOrWide = [] {
    std::array<bool, 256> t = kAttributeSpecial;
    for (std::size_t c = 0x80; c < t.size(); ++c) t[c] = true;
    return t;
}();

void Append(std::string& out, const xmlChar* s) {
    if (s != nullptr) out += C(s);
}

void AppendQualifiedName(std::string& out, const xmlNs* ns, const xmlChar* name) {
    if (ns != nullptr && ns->prefix != nullptr) {
        Append(out, ns->prefix);
        out += ':';
    }
    Append(out, name);
}

void AppendEntityReference(std::string& out, const xmlChar* name) {
    out += '&';
    Append(out, name);
    out += ';';
}

void AppendEscapedText(std::string& out, const xmlChar* s) {
    const xmlChar* run = s;
    for (; *s != 0; ++s) {
        if (!kTextSpecial[*s]) continue;
        out.append(C(run), static_cast<std::size_t>(s - run));
        out += CharacterReference(*s);
        run = s + 1;
    }
    out.append(C(run), static_cast<std::size_t>(s - run));
}

bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendHexReference(std::string& out, uint32_t c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kDigits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    out += "&#x";
    while (n > 0) out += digits[--n];
    out += ';';
}

// A document that names no encoding has its attribute values written in ASCII, each other
// character as a reference. False where libxml2 would report the bytes as broken.
bool AppendEscapedAttribute(std::string& out, const xmlChar* s, bool ascii_only) {
    const std::array<bool, 256>& stops = ascii_only ? kAttributeSpecialOrWide : kAttributeSpecial;
    const xmlChar* run = s;
    while (*s != 0) {
        if (!stops[*s]) {
            ++s;
            continue;
        }
        const unsigned char c = *s;
        // A lone last byte beyond ASCII is written as it stands.
        if (c >= 0x80 && s[1] == 0) {
            ++s;
            continue;
        }
        out.append(C(run), static_cast<std::size_t>(s - run));
        int length = 1;
        if (const std::string_view reference = CharacterReference(c); !reference.empty()) {
            out += reference;
        } else {
            uint32_t value = 0;
            if (c < 0xC0) return false;
            if (c < 0xE0) {
                value = ((c & 0x1Fu) << 6) | (s[1] & 0x3Fu);
                length = 2;
            } else if (c < 0xF0 && s[2] != 0) {
                value = ((c & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
                length = 3;
            } else if (c < 0xF8 && s[2] != 0 && s[3] != 0) {
                value = ((c & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
                        (s[3] & 0x3Fu);
                length = 4;
            } else {
                return false;
            }
            if (!IsXmlChar(value)) return false;
            AppendHexReference(out, value);
        }
        s += length;
        run = s;
    }
    out.append(C(run), static_cast<std::size_t>(s - run));
    return true;
}

void AppendQuotedHref(std::string& out, const xmlChar* href) {
    const std::string_view text(C(href));
    if (text.find('"') == std::string_view::npos) {
        out += '"';
        out += text;
        out += '"';
    } else if (text.find('\'') == std::string_view::npos) {
        out += '\'';
        out += text;
        out += '\'';
    } else {
        out += '"';
        for (char ch : text) {
            if (ch == '"') {
                out += "&quot;";
            } else {
                out += ch;
            }
        }
        out += '"';
    }
}

bool AppendStartTag(std::string& out, const xmlNode* element) {
    out += '<';
    AppendQualifiedName(out, element->ns, element->name);
    for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->type != XML_LOCAL_NAMESPACE || ns->href == nullptr) continue;
        if (ns->prefix != nullptr && std::string_view(C(ns->prefix)) == "xml") continue;
        if (ns->prefix != nullptr) {
            out += " xmlns:";
            Append(out, ns->prefix);
        } else {
            out += " xmlns";
        }
        out += '=';
        AppendQuotedHref(out, ns->href);
    }
    for (const xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        out += ' ';
        AppendQualifiedName(out, attr->ns, attr->name);
        out += "=\"";
        const bool ascii_only = attr->doc == nullptr || attr->doc->encoding == nullptr;
        for (const xmlNode* part = attr->children; part != nullptr; part = part->next) {
            if (part->type == XML_TEXT_NODE) {
                if (part->content != nullptr &&
                    !AppendEscapedAttribute(out, part->content, ascii_only)) {
                    return false;
                }
            } else if (part->type == XML_ENTITY_REF_NODE) {
                AppendEntityReference(out, part->name);
            }
        }
        out += '"';
    }
    return true;
}

void AppendCData(std::string& out, const xmlChar* content) {
    if (content == nullptr || *content == 0) {
        out += "<![CDATA[]]>";
        return;
    }
    // A "]]>" inside is split across two sections, the "]]" closing the first.
    const std::string_view text(C(content));
    std::size_t start = 0;
    for (std::size_t end = text.find("]]>"); end != std::string_view::npos;
         end = text.find("]]>", start)) {
        out += "<![CDATA[";
        out += text.substr(start, end + 2 - start);
        out += "]]>";
        start = end + 2;
    }
    if (start < text.size()) {
        out += "<![CDATA[";
        out += text.substr(start);
        out += "]]>";
    }
}

// One node that is not an element; false for a kind left to libxml2.
bool AppendLeaf(std::string& out, const xmlNode* node) {
    switch (node->type) {
        case XML_TEXT_NODE:
            if (node->content == nullptr) return true;
            // Text that a stylesheet asked to be written as it stands.
            if (node->name == xmlStringTextNoenc) {
                Append(out, node->content);
            } else {
                AppendEscapedText(out, node->content);
            }
            return true;
        case XML_CDATA_SECTION_NODE:
            AppendCData(out, node->content);
            return true;
        case XML_COMMENT_NODE:
            if (node->content != nullptr) {
                out += "<!--";
                Append(out, node->content);
                out += "-->";
            }
            return true;
        case XML_PI_NODE:
            out += "<?";
            Append(out, node->name);
            if (node->content != nullptr) {
                out += ' ';
                Append(out, node->content);
            }
            out += "?>";
            return true;
        case XML_ENTITY_REF_NODE:
            AppendEntityReference(out, node->name);
            return true;
        default:
            return false;
    }
}

bool AppendTree(std::string& out, const xmlNode* root) {
    const xmlNode* node = root;
    while (true) {
        if (node->type == XML_ELEMENT_NODE) {
            if (!AppendStartTag(out, node)) return false;
            if (node->children != nullptr) {
                out += '>';
                node = node->children;
                continue;
            }
            out += "/>";
        } else if (!AppendLeaf(out, node)) {
            return false;
        }
        // Up past every element whose last child this was, closing each.
        while (node != root && node->next == nullptr) {
            node = node->parent;
            out += "</";
            AppendQualifiedName(out, node->ns, node->name);
            out += '>';
        }
        if (node == root) return true;
        node = node->next;
    }
}

}  // namespace

bool AppendUtf8(const xmlNode* node, std::string& out) {
    const std::size_t size = out.size();
    if (AppendTree(out, node)) return true;
    out.resize(size);
    return false;
}

}  // namespace zv::platform::xml::detail

// ICore: the addresses of front links, built once with the carried parameters as placeholders
// and filled per visitor when the page ends; the element builders, the rewriting of links and
// images inside texts and advertisements, and the publish link of a section.
#include <cstdint>
#include <optional>
#include <utility>

#include "address.hpp"
#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Replace;
using platform::Variant;

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool IsSlash(char c) { return c == '/' || c == '\\'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSchemeChar(char c) { return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The position of the first case-insensitive occurrence of the ASCII needle at or after from.
std::size_t IFind(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (platform::IEquals(text.substr(i, needle.size()), needle)) return i;
    }
    return std::string_view::npos;
}

// The address with character references read as a browser reads them in markup that goes out
// unescaped (a text element): "&#47;", "&#x2F;", "&sol;" are "/", and so on.
std::string DecodeReferences(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t j = i + 1;
        uint32_t code = 0;
        bool numeric = j < text.size() && text[j] == '#';
        if (numeric) {
            ++j;
            const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
            if (hex) ++j;
            const std::size_t digits = j;
            while (j < text.size() && code < 0x110000) {
                const char c = text[j];
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                if (d < 0) break;
                code = code * (hex ? 16 : 10) + static_cast<uint32_t>(d);
                ++j;
            }
            if (j == digits || code == 0 || code > 0x7F) {
                out.push_back(text[i++]);
                continue;
            }
        } else {
            static constexpr std::pair<std::string_view, char> kNamed[] = {
                {"sol", '/'}, {"bsol", '\\'}, {"colon", ':'}, {"Tab", '\t'}, {"NewLine", '\n'}, {"amp", '&'}};
            bool found = false;
            for (const auto& [name, c] : kNamed) {
                if (text.substr(j, name.size()) == name) {
                    code = static_cast<unsigned char>(c);
                    j += name.size();
                    found = true;
                    break;
                }
            }
            if (!found) {
                out.push_back(text[i++]);
                continue;
            }
        }
        if (j < text.size() && text[j] == ';') ++j;
        out.push_back(static_cast<char>(code));
        i = j;
    }
    return out;
}

bool IsAttributeNameChar(char c) {
    return IsSchemeChar(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// The attributes that name an address a browser follows or loads.
bool IsAddressAttribute(std::string_view name) {
    for (std::string_view a : {"href", "src", "action", "formaction", "background", "poster", "lowsrc", "dynsrc"}) {
        if (platform::IEquals(name, a)) return true;
    }
    return false;
}

// Every address attribute of the markup's tags, in any quoting, emptied when its address has a
// scheme that no handset link may use; the links and images rewritten before keep theirs.
std::string DropUnsafeAddresses(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos || lt + 1 >= text.size()) break;
        if (!IsAlpha(text[lt + 1])) {
            out.append(text.substr(pos, lt + 1 - pos));
            pos = lt + 1;
            continue;
        }
        out.append(text.substr(pos, lt - pos));
        std::size_t i = lt + 1;
        while (i < text.size() && IsAttributeNameChar(text[i])) ++i;  // the element's name
        out.append(text.substr(lt, i - lt));
        while (i < text.size() && text[i] != '>') {
            if (!IsAttributeNameChar(text[i])) {
                out.push_back(text[i++]);
                continue;
            }
            const std::size_t name_start = i;
            while (i < text.size() && IsAttributeNameChar(text[i])) ++i;
            const std::string_view name = text.substr(name_start, i - name_start);
            std::size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
            if (j >= text.size() || text[j] != '=') {
                out.append(text.substr(name_start, i - name_start));
                continue;
            }
            ++j;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
            std::size_t value_start = j;
            std::size_t value_end;
            std::size_t after;
            if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                value_start = j + 1;
                value_end = std::min(text.find(text[j], value_start), text.size());
                after = std::min(value_end + 1, text.size());
            } else {
                value_end = j;
                while (value_end < text.size() && text[value_end] != '>' && !IsBlankOrControl(text[value_end])) ++value_end;
                after = value_end;
            }
            const std::string_view value = text.substr(value_start, value_end - value_start);
            if (IsAddressAttribute(name) && ClassifyAddress(value) == AddressKind::kRefused) {
                out.append(text.substr(name_start, value_start - name_start));
                out.append(text.substr(value_end, after - value_end));
            } else {
                out.append(text.substr(name_start, after - name_start));
            }
            i = after;
        }
        pos = i;
    }
    out.append(text.substr(std::min(pos, text.size())));
    return out;
}

}  // namespace

AddressKind ClassifyAddress(std::string_view address, bool image) {
    const std::string decoded = DecodeReferences(address);
    const std::string_view d = decoded;
    std::size_t start = 0;
    while (start < d.size() && IsBlankOrControl(d[start])) ++start;
    // Handsets and browsers drop tabs and line ends inside an address before they read it.
    std::string a;
    for (char c : d.substr(start)) {
        if (c != '\t' && c != '\r' && c != '\n') a.push_back(c);
    }
    if (a.size() >= 2 && IsSlash(a[0]) && IsSlash(a[1])) return AddressKind::kOutside;
    if (a.empty() || !IsAlpha(a[0])) return AddressKind::kSitePath;
    std::size_t i = 1;
    while (i < a.size() && IsSchemeChar(a[i])) ++i;
    if (i >= a.size() || a[i] != ':') return AddressKind::kSitePath;
    const std::string scheme = platform::LCase(std::string_view(a).substr(0, i));
    if (scheme == "http" || scheme == "https") return AddressKind::kOutside;
    if (scheme == "wtai" && !image) return AddressKind::kOutside;
    return AddressKind::kRefused;
}

bool CutSiteBase(std::string_view address, std::string_view site_base, std::string& rest) {
    if (site_base.empty() || address.size() < site_base.size() ||
        !platform::IEquals(address.substr(0, site_base.size()), site_base)) {
        return false;
    }
    const std::string_view after = address.substr(site_base.size());
    if (after.empty() || after.front() == '?' || after.front() == '#') {
        rest = "/" + std::string(after);
        return true;
    }
    if (after.front() != '/' || (after.size() >= 2 && IsSlash(after[1]))) return false;
    rest = std::string(after);
    return true;
}

std::string ICore::FormatURL(std::string_view in, bool fill) {
    platform::Server& server = shared::Srv();
    if (fill) {
        std::string text(in);
        for (const auto& [key, value] : query_) {
            text = Replace(text, server.URLEncode("$(" + key + ")"), server.URLEncode(shared::ToStr(value)));
        }
        for (const auto& [key, value] : query_) {
            text = Replace(text, "$(" + key + ")", server.URLEncode(shared::ToStr(value)));
        }
        // Return addresses of links built while "Referer" or "Refer" was carried.
        const std::string referer = server.URLEncode(referer_);
        text = Replace(text, server.URLEncode("$(Referer)"), referer);
        return Replace(text, server.URLEncode("$(Refer)"), referer);
    }

    std::string url(in);
    if (std::string rest; CutSiteBase(url, site_base_, rest)) url = std::move(rest);
    switch (ClassifyAddress(url)) {
        case AddressKind::kRefused:
            return {};
        case AddressKind::kOutside:
            // Another host never sees the visitor's memory id or partner.
            break;
        case AddressKind::kSitePath: {
            std::string separator = url.find('?') == std::string::npos ? "?" : "&";
            for (const auto& entry : query_) {
                url += separator + server.URLEncode(entry.first) + "=" + server.URLEncode("$(" + entry.first + ")");
                separator = "&";
            }
            url = Kernel().PathName(url);
            break;
        }
    }
    if (!url.empty() && url.back() == '?') url.pop_back();
    return url;
}

std::string ICore::getImageExt(std::string_view ext) const {
    const std::string e = platform::LCase(ext);
    if ((e == "gif" && accept_gif_) || (e == "png" && accept_png_) || (e == "jpg" && accept_jpg_) ||
        (e == "wbmp" && accept_wbmp_)) {
        return e;
    }
    if (accept_gif_) return "gif";
    if (accept_png_) return "png";
    if (accept_jpg_) return "jpg";
    if (accept_wbmp_) return "wbmp";
    return "gif";
}

std::string ICore::getImagePath(std::string_view path) {
    std::string address(path);
    if (std::string rest; CutSiteBase(address, site_base_, rest)) address = std::move(rest);
    switch (ClassifyAddress(address, true)) {
        case AddressKind::kRefused: return {};
        case AddressKind::kOutside: return address;
        case AddressKind::kSitePath: break;
    }
    if (address.empty() || address.front() != '/') address = Kernel().PathName("images/" + address);
    return GetHandsetImagePath(address);
}

ICore::ElementPtr ICore::CreateA(std::string_view href, std::string_view title, const Variant& img) {
    markup::IXML& tree = Tree();
    const std::string address = FormatURL(href);
    const std::string text = getVariables(title);
    if (img.IsObject() || img.IsEmpty()) return tree.CreateA(address, text, img);
    const std::string src = shared::ToStr(img);
    if (src.empty()) return tree.CreateA(address, text, Variant());
    return tree.CreateA(address, text, Variant(CreateImg(src, "")));
}

ICore::ElementPtr ICore::CreateImg(std::string_view src, std::string_view title) {
    return Tree().CreateImg(src, title, -1, -1);
}

ICore::ElementPtr ICore::createText(std::string_view in) {
    std::string text = Replace(in, "\n", "<br/>");
    text = RewriteLinks(text);
    text = RewriteImages(text);
    text = DropUnsafeAddresses(text);
    text = getVariables(text);
    return Tree().CreateText(text);
}

std::string ICore::RewriteLinks(std::string_view text) {
    // <a href="([^"]+?)"([^>]*)>([^<]+?)</a>, every match, without regard to case.
    constexpr std::string_view kOpen = "<a href=\"";
    std::string out;
    std::size_t copied = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = IFind(text, kOpen, from);
        if (open == std::string_view::npos) break;
        from = open + 1;
        const std::size_t href = open + kOpen.size();
        const std::size_t quote = text.find('"', href);
        if (quote == std::string_view::npos || quote == href) continue;
        const std::size_t close = text.find('>', quote + 1);
        if (close == std::string_view::npos) continue;
        const std::size_t lt = text.find('<', close + 1);
        if (lt == std::string_view::npos || lt == close + 1 || !platform::IEquals(text.substr(lt, 4), "</a>")) continue;

        const std::string_view link_text = text.substr(close + 1, lt - close - 1);
        out.append(text.substr(copied, open - copied));
        const std::string address = FormatURL(text.substr(href, quote - href));
        if (address.empty()) {
            // An address no handset link may carry: the link goes, its text stays.
            out.append(link_text);
        } else {
            out += "<a href=\"" + Replace(address, "&", "&amp;") + "\" title=\"确定\">";
            out.append(link_text);
            out += "</a>";
        }
        copied = lt + 4;
        from = copied;
    }
    out.append(text.substr(copied));
    return out;
}

std::string ICore::RewriteImages(std::string_view text) {
    // <img src="([^"]+?)"([^>]*)>, every match, without regard to case.
    constexpr std::string_view kOpen = "<img src=\"";
    std::string out;
    std::size_t copied = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = IFind(text, kOpen, from);
        if (open == std::string_view::npos) break;
        from = open + 1;
        const std::size_t src = open + kOpen.size();
        const std::size_t quote = text.find('"', src);
        if (quote == std::string_view::npos || quote == src) continue;
        const std::size_t close = text.find('>', quote + 1);
        if (close == std::string_view::npos) continue;
        out.append(text.substr(copied, open - copied));
        const std::string_view address = text.substr(src, quote - src);
        if (ClassifyAddress(address, true) != AddressKind::kRefused) {
            out += "<img src=\"";
            out.append(address);
            out += "\" alt=\"\" />";
        }
        copied = close + 1;
        from = copied;
    }
    out.append(text.substr(copied));
    return out;
}

void ICore::RewriteAdsLinks(int32_t id, std::string_view text) {
    markup::IXML& tree = Tree();
    platform::Server& server = shared::Srv();
    // Each link of the markup, <a\shref="([^"]+)"[^>]*>(.+?)</a> on one line, goes through the
    // site's click counter; the text around the links stays text.
    std::size_t copied = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = IFind(text, "<a", from);
        if (open == std::string_view::npos) break;
        from = open + 1;
        if (open + 2 >= text.size() || !(text[open + 2] == ' ' || text[open + 2] == '\t' || text[open + 2] == '\r' ||
                                         text[open + 2] == '\n' || text[open + 2] == '\f' || text[open + 2] == '\v')) {
            continue;
        }
        const std::size_t href = open + 3;
        if (!platform::IEquals(text.substr(href, 6), "href=\"")) continue;
        const std::size_t value = href + 6;
        const std::size_t quote = text.find('"', value);
        if (quote == std::string_view::npos || quote == value) continue;
        const std::size_t line_end = std::min(text.find('\n', quote), text.size());
        const std::size_t close = text.find('>', quote + 1);
        if (close == std::string_view::npos || close >= line_end) continue;
        const std::size_t end = IFind(text, "</a>", close + 2);
        if (end == std::string_view::npos || end + 4 > line_end) continue;

        if (open > copied) tree.Printf(Variant(createText(text.substr(copied, open - copied))));
        const std::string target = server.URLEncode(text.substr(value, quote - value));
        tree.Printf(Variant(CreateA("ads.asp?id=" + std::to_string(id) + "&URL=" + target,
                                    text.substr(close + 1, end - close - 1), Variant())));
        copied = end + 4;
        from = copied;
    }
    tree.Printf(Variant(createText(text.substr(copied))));
}

void ICore::ExportPublishLink() {
    if (!staple_ || shared::ToLng(staple_->Item("Publish")) == 0) return;
    // The raw parameter as a page number: 0 when it is absent or no page number at all.
    const std::optional<double> number = platform::ParseNumber(shared::Req().QueryString().Get("PageNo"));
    int32_t page = 0;
    if (number && *number > -0.5 && *number < 32767.5) page = platform::RoundToLong(*number);
    Tree().Println(Variant(CreateA("upload.asp?StapleId=" + shared::ToStr(staple_->Item("SeqId")) +
                                       "&PageNo=" + std::to_string(page),
                                   "[发布内容]", Variant())));
}

}  // namespace zv::front

// ICore: the addresses of front links, built once with the carried parameters as placeholders
// and filled per visitor when the page ends; the element builders, the rewriting of links and
// images inside texts and advertisements, and the publish link of a section.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "address.hpp"
#include "module_state.hpp"
#include "text_markup.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/regexp.hpp"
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
bool IsSchemeChar(char c) {
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

constexpr platform::RegExpOptions kEveryMatchAnyCase{.ignore_case = true, .global = true};

// The character at i of an address as a browser reads it in markup that goes out unescaped (a
// text element), with where the next one begins: "&#47;", "&#x2F;", "&sol;" are "/", and so on.
std::pair<char, std::size_t> ReadCharacter(std::string_view text, std::size_t i) {
    if (text[i] != '&') return {text[i], i + 1};
    std::size_t j = i + 1;
    uint32_t code = 0;
    const bool numeric = j < text.size() && text[j] == '#';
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
        if (j == digits || code == 0 || code > 0x7F) return {'&', i + 1};
    } else {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"sol", '/'},  {"bsol", '\\'},    {"colon", ':'},
            {"Tab", '\t'}, {"NewLine", '\n'}, {"amp", '&'}};
        bool found = false;
        for (const auto& [name, c] : kNamed) {
            if (text.substr(j, name.size()) == name) {
                code = static_cast<unsigned char>(c);
                j += name.size();
                found = true;
                break;
            }
        }
        if (!found) return {'&', i + 1};
    }
    if (j < text.size() && text[j] == ';') ++j;
    return {static_cast<char>(code), j};
}

// Where [begin, end) of a page's XML text stands inside a quoted attribute value, of an element or
// of markup in a text element (which stands there escaped, its tags between "&lt;" and "&gt;"):
// that value; else nullopt. Values in the XML text hold no "<", ">" or double quote of their own.
std::optional<std::string_view> EnclosingValue(std::string_view xml, std::size_t begin,
                                               std::size_t end) {
    const std::size_t bracket =
        begin == 0 ? std::string_view::npos : xml.find_last_of("<>", begin - 1);
    std::size_t tag = std::string_view::npos;
    if (bracket != std::string_view::npos && xml[bracket] == '<') {
        tag = bracket;
    } else {
        const std::size_t data = bracket == std::string_view::npos ? 0 : bracket + 1;
        const std::string_view before = xml.substr(data, begin - data);
        const std::size_t open = before.rfind("&lt;");
        const std::size_t close = before.rfind("&gt;");
        if (open != std::string_view::npos && (close == std::string_view::npos || close < open)) {
            tag = data + open;
        }
    }
    if (tag == std::string_view::npos) return std::nullopt;
    const std::string_view inside = xml.substr(tag, begin - tag);
    if (std::count(inside.begin(), inside.end(), '"') % 2 == 0) return std::nullopt;
    const std::size_t value_begin = tag + inside.rfind('"') + 1;
    const std::size_t value_end = std::min(xml.find('"', end), xml.size());
    return xml.substr(value_begin, value_end - value_begin);
}

}  // namespace

AddressKind ClassifyAddress(std::string_view address, bool image) {
    // Read one character at a time, so that only the few that decide are ever decoded.
    std::size_t at = 0;
    const auto next = [&] {
        if (address[at] != '&') return address[at++];
        char c = 0;
        std::tie(c, at) = ReadCharacter(address, at);
        return c;
    };
    char c = 0;
    bool more = false;
    while (at < address.size()) {
        c = next();
        if (!IsBlankOrControl(c)) {
            more = true;
            break;
        }
    }
    // Handsets and browsers drop tabs and line ends inside an address before they read it. Only
    // its first characters decide: two slashes, or a scheme up to the first character that can
    // be none of a scheme's. No scheme kept is longer than five letters.
    constexpr std::size_t kLongestScheme = 5;
    std::array<char, kLongestScheme + 1> first{};
    std::size_t count = 0;
    char last = 0;
    while (more) {
        if (c != '\t' && c != '\r' && c != '\n') {
            if (count < first.size()) first[count] = c;
            ++count;
            last = c;
            if (count >= 2 && !IsSchemeChar(c)) break;
        }
        more = at < address.size();
        if (more) c = next();
    }
    if (count >= 2 && IsSlash(first[0]) && IsSlash(first[1])) return AddressKind::kOutside;
    if (count == 0 || !IsAlpha(first[0])) return AddressKind::kSitePath;
    // The reading stopped at the first character after the first that is none of a scheme's,
    // or ran out of characters before one.
    if (count < 2 || IsSchemeChar(last) || last != ':') return AddressKind::kSitePath;
    const std::size_t length = count - 1;
    if (length > kLongestScheme) return AddressKind::kRefused;
    const std::string_view scheme(first.data(), length);
    if (platform::IEquals(scheme, "http") || platform::IEquals(scheme, "https"))
        return AddressKind::kOutside;
    if (platform::IEquals(scheme, "wtai") && !image) return AddressKind::kOutside;
    return AddressKind::kRefused;
}

bool IsOwnAddress(std::string_view address, std::string_view site_base) {
    std::string rest;
    if (CutSiteBase(address, site_base, rest)) {
        return ClassifyAddress(rest) == AddressKind::kSitePath;
    }
    return ClassifyAddress(address) == AddressKind::kSitePath;
}

std::string FillOwnAddresses(std::string_view xml, std::string_view placeholder,
                             std::string_view value, std::string_view site_base) {
    if (placeholder.empty()) return std::string(xml);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = xml.find(placeholder); at != std::string_view::npos;
         at = xml.find(placeholder, copied)) {
        out.append(xml.substr(copied, at - copied));
        const std::size_t end = at + placeholder.size();
        const std::optional<std::string_view> address = EnclosingValue(xml, at, end);
        if (!address || IsOwnAddress(*address, site_base)) out.append(value);
        copied = end;
    }
    if (copied == 0) return std::string(xml);
    out.append(xml.substr(copied));
    return out;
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
        // The values go only into this site's own addresses and into what is no address; in an
        // address of another host the placeholder is left out.
        const auto fill_own = [&](std::string_view placeholder, std::string_view value) {
            text = FillOwnAddresses(text, placeholder, value, site_base_);
        };
        for (const auto& [key, value] : query_) {
            fill_own(server.URLEncode("$(" + key + ")"), server.URLEncode(shared::ToStr(value)));
        }
        for (const auto& [key, value] : query_) {
            fill_own("$(" + key + ")", server.URLEncode(shared::ToStr(value)));
        }
        // Return addresses of links built while "Referer" or "Refer" was carried.
        const std::string referer = server.URLEncode(referer_);
        fill_own(server.URLEncode("$(Referer)"), referer);
        fill_own(server.URLEncode("$(Refer)"), referer);
        return text;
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
            const std::string& carried = CarriedQuery();
            const std::string_view home =
                !url.empty() && url.front() == '/' ? std::string_view() : HomePath();
            std::string out;
            out.reserve(home.size() + url.size() + 1 + carried.size());
            out.append(home).append(url);
            if (!carried.empty()) {
                out += url.find('?') == std::string::npos ? '?' : '&';
                out += carried;
            }
            url = std::move(out);
            break;
        }
    }
    if (!url.empty() && url.back() == '?') url.pop_back();
    return url;
}

const std::string& ICore::CarriedQuery() {
    const bool same =
        carried_keys_.size() == query_.size() &&
        std::equal(query_.begin(), query_.end(), carried_keys_.begin(),
                   [](const auto& entry, const std::string& key) { return entry.first == key; });
    if (same) return carried_query_;
    platform::Server& server = shared::Srv();
    carried_keys_.clear();
    carried_query_.clear();
    for (const auto& entry : query_) {
        carried_keys_.push_back(entry.first);
        const std::string name = server.URLEncode(entry.first);
        if (!carried_query_.empty()) carried_query_ += '&';
        carried_query_ += name;
        // "$(" and ")" encoded around the name.
        carried_query_ += "=%24%28";
        carried_query_ += name;
        carried_query_ += "%29";
    }
    return carried_query_;
}

const std::string& ICore::HomePath() {
    if (!home_) home_ = Kernel().PathName("");
    return *home_;
}

std::string ICore::SitePath(std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    const std::string& home = HomePath();
    std::string out;
    out.reserve(home.size() + path.size());
    out.append(home).append(path);
    return out;
}

std::string ICore::getImageExt(std::string_view ext) const {
    std::string e = platform::LCase(ext);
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
        case AddressKind::kRefused:
            return {};
        case AddressKind::kOutside:
            return address;
        case AddressKind::kSitePath:
            break;
    }
    if (address.empty() || address.front() != '/') address = SitePath("images/" + address);
    return GetHandsetImagePath(address);
}

ICore::ElementPtr ICore::CreateA(std::string_view href, std::string_view title,
                                 const Variant& img) {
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
    text = getVariables(text);
    std::vector<std::string> carried;
    for (const auto& entry : query_) {
        carried.push_back("$(" + entry.first + ")");
        carried.push_back(shared::Srv().URLEncode(carried.back()));
    }
    return Tree().CreateText(SafeTextMarkup(text, site_base_, carried));
}

std::string ICore::RewriteLinks(std::string_view text) {
    static const platform::RegExp kLink(R"re(<a href="([^"]+?)"([^>]*)>([^<]+?)</a>)re",
                                        kEveryMatchAnyCase);
    return kLink.Replace(text, [&](const platform::RegExpMatch& m) {
        const std::string address = FormatURL(m.SubMatches()[0]);
        const std::string& link_text = m.SubMatches()[2];
        // An address no handset link may carry: the link goes, its text stays.
        if (address.empty()) return link_text;
        return "<a href=\"" + Replace(address, "&", "&amp;") + "\" title=\"确定\">" + link_text +
               "</a>";
    });
}

std::string ICore::RewriteImages(std::string_view text) {
    static const platform::RegExp kImage(R"re(<img src="([^"]+?)"([^>]*)>)re", kEveryMatchAnyCase);
    return kImage.Replace(text, [](const platform::RegExpMatch& m) {
        const std::string& address = m.SubMatches()[0];
        if (ClassifyAddress(address, true) == AddressKind::kRefused) return std::string();
        return "<img src=\"" + address + R"(" alt="" />)";
    });
}

void ICore::RewriteAdsLinks(int32_t id, std::string_view text) {
    markup::IXML& tree = Tree();
    platform::Server& server = shared::Srv();
    // Each link of the markup goes through the site's click counter, one link at a time and on
    // one line; the text around the links stays text.
    static const platform::RegExp kLink(R"re(<a\shref="([^"]+)"[^>\n]*>(.+?)</a>)re",
                                        kEveryMatchAnyCase);
    std::size_t copied = 0;
    for (const platform::RegExpMatch& m : kLink.Execute(text)) {
        if (m.ByteOffset() > copied) {
            tree.Printf(Variant(createText(text.substr(copied, m.ByteOffset() - copied))));
        }
        const std::string target = server.URLEncode(m.SubMatches()[0]);
        tree.Printf(Variant(CreateA("ads.asp?id=" + std::to_string(id) + "&URL=" + target,
                                    m.SubMatches()[1], Variant())));
        copied = m.ByteOffset() + m.Value().size();
    }
    tree.Printf(Variant(createText(text.substr(copied))));
}

void ICore::ExportPublishLink() {
    if (!staple_ || shared::ToLng(staple_->Item("Publish")) == 0) return;
    // The raw parameter as a page number: 0 when it is absent or no page number at all.
    const std::optional<double> number =
        platform::ParseNumber(shared::Req().QueryString().Get("PageNo"));
    int32_t page = 0;
    if (number && *number > -0.5 && *number < 32767.5) page = platform::RoundToLong(*number);
    Tree().Println(Variant(CreateA("upload.asp?StapleId=" + shared::ToStr(staple_->Item("SeqId")) +
                                       "&PageNo=" + std::to_string(page),
                                   "[发布内容]", Variant())));
}

}  // namespace zv::front

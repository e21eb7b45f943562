// ICore: stand-ins for the link builders, section checks and paid-section lookups while their
// own files are still on another branch. Every member here is weak: the full definitions replace
// them at link time as soon as they are built into the library, and this file then goes.
#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include <optional>
#include <vector>

#include "zv/platform/convert.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

#define ZV_PENDING __attribute__((weak))

namespace zv::front {

using platform::Variant;

namespace {

int32_t RequestId(std::string_view name) {
    const std::optional<double> n = platform::ParseNumber(shared::Req().QueryString().Get(name));
    if (!n || !(*n > -2147483648.5 && *n < 2147483647.5)) return 0;
    return platform::RoundToLong(*n);
}

// The rows of "Zavio.MISC": element (column, row).
template <class Match>
bool FindMisc(Match&& match, std::vector<Variant>& row) {
    const Variant entry = shared::GetAppCache("Zavio.MISC");
    if (!entry.IsArray()) return false;
    const platform::Array& rows = entry.AsArray();
    if (rows.Rank() != 2) return false;
    for (int32_t r = 0; r <= rows.UBound(2); ++r) {
        if (!match(rows, r)) continue;
        row.resize(8);
        for (int32_t c = 0; c < 8; ++c) row[static_cast<std::size_t>(c)] = rows(c, r);
        return true;
    }
    return false;
}

}  // namespace

ZV_PENDING bool ICore::CheckStaple() {
    const int32_t n = RequestId("StapleId");
    if (n <= 0) return false;
    if (!staple_) staple_ = shared::GetStaple(Variant(n), 0, 0);
    if (shared::ToLng(staple_->Item("SeqId")) == 0 || shared::ToLng(staple_->Item("Hidden")) == 1) return false;
    FindCoopRoot();
    return true;
}

ZV_PENDING bool ICore::CheckMapping() {
    if (!CheckStaple()) return false;
    if (!mapping_) {
        mapping_ = shared::ToLng(staple_->Item("Category")) == 2 ? shared::GetStaple(staple_->Item("Mapping"), 0, 0)
                                                                  : staple_;
    }
    return true;
}

ZV_PENDING bool ICore::CheckContent() {
    if (!CheckMapping()) return false;
    const int32_t n = RequestId("ContentId");
    if (n <= 0) return false;
    if (!content_) {
        content_ = Kernel().Table("ZAVIO_CONTENT");
        if (!content_->Exec("*", "SeqId=" + std::to_string(n))) return false;
    }
    return shared::ToLng(content_->Item("SeqId")) != 0 && shared::ToLng(content_->Item("Hidden")) != 1 &&
           shared::ToLng(content_->Item("Examine")) == 1;
}

ZV_PENDING bool ICore::FindMiscBySeqId(int32_t id, MiscRow& row) const {
    return FindMisc([&](const platform::Array& rows, int32_t r) { return shared::ToLng(rows(0, r)) == id; }, row);
}

ZV_PENDING bool ICore::FindMiscByMark(std::string_view mark, MiscRow& row) const {
    return FindMisc(
        [&](const platform::Array& rows, int32_t r) {
            const std::string prefix = shared::ToStr(rows(2, r)) + "_";
            return mark.substr(0, prefix.size()) == prefix;
        },
        row);
}

ZV_PENDING void ICore::ExportMiscHome(std::string_view title, int32_t id) {
    MiscRow row(8);
    if (!FindMiscBySeqId(id, row)) return;
    Tree().Printf(Variant(CreateA(shared::ToStr(row[3]) + "index.asp",
                                  platform::Replace(title, "$(StapleName)", shared::ToStr(row[1])), Variant("home.gif"))));
}

ZV_PENDING void ICore::ExportMiscStaple(std::string_view title, int32_t id, std::string_view mark) {
    MiscRow row(8);
    if (!FindMiscByMark(mark, row)) return;
    Tree().Printf(Variant(CreateA(shared::ToStr(row[3]) + "staple.asp?StapleId=" + std::to_string(id), title,
                                  Variant("staple.gif"))));
}

ZV_PENDING std::string ICore::getImageExt(std::string_view ext) const {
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

ZV_PENDING ICore::ElementPtr ICore::CreateA(std::string_view href, std::string_view title, const Variant& img) {
    Variant image = img;
    if (!img.IsObject() && !shared::ToStr(img).empty()) image = Variant(CreateImg(shared::ToStr(img), ""));
    return Tree().CreateA(FormatURL(href), getVariables(title), image);
}

ZV_PENDING ICore::ElementPtr ICore::CreateImg(std::string_view src, std::string_view title) {
    return Tree().CreateImg(src, title, -1, -1);
}

ZV_PENDING ICore::ElementPtr ICore::createText(std::string_view in) {
    return Tree().CreateText(getVariables(platform::Replace(in, "\n", "<br/>")));
}

ZV_PENDING void ICore::ExportPublishLink() {
    if (!staple_ || shared::ToLng(staple_->Item("Publish")) == 0) return;
    Tree().Println(Variant(CreateA("upload.asp?StapleId=" + shared::ToStr(staple_->Item("SeqId")) + "&PageNo=" +
                                       std::to_string(shared::ToInt(Variant(shared::Req().QueryString().Get("PageNo")))),
                                   "[发布内容]", Variant())));
}

ZV_PENDING std::string ICore::getImagePath(std::string_view path) {
    std::string url(path);
    if (platform::LCase(url).starts_with(platform::LCase(site_base_))) url.erase(0, site_base_.size());
    if (platform::LCase(url).starts_with("http://") || url.starts_with("/")) return url;
    return Kernel().PathName("images/" + url);
}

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

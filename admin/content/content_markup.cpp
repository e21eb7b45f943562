// IContent's content markup: the tag format, the matter a body refers to, and the preview.
#include <cstdio>
#include <string>

#include "content/content.hpp"
#include "content/matter_row.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/regexp.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/image.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::ToLng;
using shared::ToStr;

namespace {

// Turns the bracketed tags of a content body into preview HTML and finds the matter marks a body
// names. RenderMarkup walks the tag matches in order, encodes the text between them and passes
// each tag's parsed attributes to RenderTag, which looks up matter by its mark. ReferencedMarks
// uses a stricter pattern and serves the deletion of matter along with its content. ShowPreview
// ties it together for a posted body and writes at most this number of characters of the result.
constexpr std::size_t kPreviewCharacters = 1024;

// Built once on first use. Submatch 0 is the tag's kind and submatch 1 its attribute list, which
// cannot contain brackets or line breaks.
const platform::RegExp& TagPattern() {
    static const platform::RegExp pattern(R"(\[(image|ring|video|soft|img|link),([^\[\]\r\n]+)\])",
                                          {.ignore_case = true, .global = true});
    return pattern;
}

// Here id must be the first attribute. The lookahead rejects a ninth hexadecimal digit, so a
// longer number is not taken for the mark formed by its first eight.
const platform::RegExp& ReferencePattern() {
    static const platform::RegExp pattern(
        R"(\[(image|ring|video|soft),id=([A-Fa-f0-9]{8})(?![A-Fa-f0-9])[^\[\]\r\n]+\])",
        {.ignore_case = true, .global = true});
    return pattern;
}

// An address that a preview may carry: a site path or http, https, wtai; "" for any other scheme
// (javascript:, data:, ...).
std::string SafeAddress(std::string_view address) {
    // The cast matters: where char is signed, the bytes of non-ASCII characters are negative and
    // would be skipped as blanks.
    std::size_t i = 0;
    while (i < address.size() && static_cast<unsigned char>(address[i]) <= ' ') ++i;
    std::string squeezed;
    // Browsers ignore tabs and line breaks within an address, so the scheme is judged without
    // them. The squeezed copy serves only the check; an accepted address is returned as it came.
    for (char c : address.substr(i)) {
        if (c != '\t' && c != '\r' && c != '\n') squeezed += c;
    }
    const std::size_t colon = squeezed.find(':');
    const std::size_t end = squeezed.find_first_of("/?#");
    // A colon names a scheme only ahead of the first slash, question mark or hash: "/a:b" is a
    // site path, whereas "data:x" has the scheme data and gives an empty string.
    if (colon != std::string::npos && (end == std::string::npos || colon < end)) {
        const std::string scheme = platform::LCase(squeezed.substr(0, colon));
        if (scheme != "http" && scheme != "https" && scheme != "wtai") return {};
    }
    return std::string(address);
}

// "12.34" KB of a byte count, with digit grouping.
std::string Kilobytes(int64_t bytes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(bytes) / 1024.0);
    std::string number = buffer;
    const std::size_t dot = number.find('.');
    // Commas go in from right to left so that earlier positions stay valid. For "1234567.00" the
    // dot is at 7, and commas at 4 and then 1 give "1,234,567.00". The index is signed because it
    // runs below zero.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(dot) - 3; at > 0; at -= 3)
        number.insert(static_cast<std::size_t>(at), ",");
    return number;
}

// Encodes url and title itself, so callers must pass them raw. A picture wider than PrevWidth is
// scaled down to it; others keep their size.
std::string Picture(const std::string& url, const std::string& title, int32_t width) {
    std::string out = "<img src=\"" + HtmlEncode(url) + "\" alt=\"" + HtmlEncode(title) + "\"";
    const std::string prev = ToStr(Kernel().Config("PrevWidth"));
    if (width > ToLng(platform::Variant(prev))) out += " width=\"" + HtmlEncode(prev) + "\"";
    return out + " /><br/>";
}

}  // namespace

// Empty parts are dropped, and only the first "=" splits: "id=1F,,download,text=a=b" gives id with
// 1F, download alone, and text with "a=b". A value cannot contain a comma.
TagAttributes ParseTagAttributes(std::string_view list) {
    TagAttributes pairs;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string_view part =
            list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            if (eq == std::string_view::npos) {
                pairs.push_back({std::string(part)});
            } else {
                pairs.push_back(
                    {std::string(part.substr(0, eq)), std::string(part.substr(eq + 1))});
            }
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pairs;
}

// The first pair with the key wins, and the key must match in case. A missing key and an empty
// value both give an empty string.
std::string GetTagAttribute(const TagAttributes& pairs, std::string_view key) {
    for (const auto& pair : pairs) {
        if (pair.size() == 2 && pair[0] == key) return pair[1];
    }
    return {};
}

// Eight digits just fill 32 bits, so nothing overflows, but marks from 80000000 on come out
// negative: "FFFFFFFF" is -1, "1F" is 31.
int32_t TagMark(std::string_view id) {
    if (id.empty() || id.size() > 8) return 0;
    uint32_t value = 0;
    for (char c : id) {
        const int digit = platform::HexDigitValue(c);
        if (digit < 0) return 0;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}

// Keeps the order of the text and any duplicates; RemoveReferencedMatter sorts out the repeats.
std::vector<int32_t> ReferencedMarks(std::string_view body) {
    std::vector<int32_t> marks;
    for (const platform::RegExpMatch& m : ReferencePattern().Execute(body))
        marks.push_back(TagMark(m.SubMatches()[1]));
    return marks;
}

// Steps over one lead byte and then its continuation bytes, those of the form 10xxxxxx. A
// three-byte character followed by "a", cut to 1, keeps three bytes. Shorter text is returned
// whole.
std::string CutCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::string(text.substr(0, at));
}

std::string IContent::RenderMarkup(std::string_view text) {
    std::string out;
    std::size_t position = 0;
    for (const platform::RegExpMatch& m : TagPattern().Execute(text)) {
        out += HtmlEncode(text.substr(position, m.ByteOffset() - position));
        out += RenderTag(m.SubMatches()[0], ParseTagAttributes(m.SubMatches()[1]));
        // Continues behind the whole tag, brackets included, so that its source is not written out
        // again as text.
        position = m.ByteOffset() + m.Value().size();
    }
    out += HtmlEncode(text.substr(position));
    return platform::Replace(out, "\r\n", "<br/>");
}

std::string IContent::RenderTag(std::string_view kind, const TagAttributes& pairs) {
    auto value = [&](std::string_view key) { return HtmlEncode(GetTagAttribute(pairs, key)); };
    if (kind == "link") {
        return "<a href=\"" + HtmlEncode(SafeAddress(GetTagAttribute(pairs, "href"))) +
               "\" title=\"确定\" target=\"_blank\">" + value("text") + "</a>";
    }
    if (kind == "img") {
        std::string image = "<img src=\"" + HtmlEncode(SafeAddress(GetTagAttribute(pairs, "src"))) +
                            "\" alt=\"" + value("text") + "\" />";
        const std::string href = SafeAddress(GetTagAttribute(pairs, "href"));
        // Without an href, or with one whose scheme was refused, the picture stands alone instead
        // of inside an empty link.
        if (href.empty()) return image;
        return "<a href=\"" + HtmlEncode(href) + "\" title=\"确定\" target=\"_blank\">" + image +
               "</a>";
    }
    if (kind != "image" && kind != "ring" && kind != "video" && kind != "soft") return {};

    const std::string id = GetTagAttribute(pairs, "id");
    std::shared_ptr<runtime::ITable> m = Kernel().Table("ZAVIO_MATTER");
    const int32_t mark = TagMark(id);
    // Mark 0 is never looked up. A bad id and an unknown mark both give the notice, with the id
    // encoded because it comes from the body.
    if (mark == 0 || !m->Exec("*", "Mark=" + std::to_string(mark)))
        return "<li><font color=\"#FF0000\">素材（" + HtmlEncode(id) + "）丢失</font></li>";
    auto on = [&](std::string_view key) { return GetTagAttribute(pairs, key) == "1"; };
    // From here on the stored category decides the output, not the tag's kind: a ring tag that
    // names a picture is shown as a picture.
    const int16_t category = shared::ToInt(m->Item("Category"));
    const shared::Timeval intime = ToLng(m->Item("Intime"));
    const std::string ext = ToStr(m->Item("Ext"));
    const std::string title = HtmlEncode(ToStr(m->Item("Title")));
    const std::string remark = HtmlEncode(ToStr(m->Item("Content")));
    const std::string downloads = std::to_string(ToLng(m->Item("Download")));
    const std::string size =
        Kilobytes(shared::GetFileLength(shared::GetMatterPath(category, intime, mark, ext)));
    std::string out;
    if (category == 1) {
        // Must come before Width and Height are read.
        shared::UpdateMatterSize(*m);
        out = Picture(shared::GetMatterURL(category, intime, mark, ext), ToStr(m->Item("Title")),
                      ToLng(m->Item("Width")));
        // For pictures the details depend on download=1; for the other categories each detail
        // depends on its own switch alone.
        if (on("download")) {
            if (on("name")) out += "图片名称：" + title + "<br/>";
            if (on("imageSize"))
                out += "图片尺寸：" + std::to_string(ToLng(m->Item("Width"))) + "x" +
                       std::to_string(ToLng(m->Item("Height"))) + "<br/>";
            if (on("fileSize")) out += "图片大小：" + size + " KB<br/>";
            if (on("content")) out += "图片说明：" + remark + "<br/>";
            if (on("count")) out += "下载次数：" + downloads + "<br/>";
            out += "<font color=\"#0000FF\">下载到手机</font><br/>";
        }
        return out;
    }
    const std::string preview = ToStr(m->Item("Preview"));
    // Preview holds the extension of a picture stored under the same mark, used for categories 3
    // and 4 only, and only if AllowImage lists it.
    if ((category == 3 || category == 4) && !preview.empty() &&
        shared::InList(ToStr(Kernel().Config("AllowImage")), preview, false)) {
        const shared::ImageSize s =
            shared::GetImageSize(shared::GetMatterPath(category, intime, mark, preview));
        out += Picture(shared::GetMatterURL(category, intime, mark, preview),
                       ToStr(m->Item("Title")), s.width);
    }
    if (on("name")) out += "文件名称：" + title + "<br/>";
    if (on("fileSize")) out += "文件大小：" + size + " KB<br/>";
    if (on("content")) out += "文件说明：" + remark + "<br/>";
    if (on("count")) out += "下载次数：" + downloads + "<br/>";
    if (platform::UCase(ext) == "JAR") {
        // The JAD line appears only if such a file lies beside the JAR under the same mark.
        if (shared::FileExists(shared::GetMatterPath(category, intime, mark, "jad")))
            out += "<font color=\"#0000FF\">下载JAD文件</font><br/>";
        out += "<font color=\"#0000FF\">下载JAR文件</font><br/>";
    } else {
        out += "<font color=\"#0000FF\">下载到手机</font><br/>";
    }
    return out;
}

void IContent::ShowPreview() {
    const std::string body = Reader().Form("Content", 65001);
    BeginFragment();
    shared::EchoLine(platform::Variant(CutCharacters(RenderMarkup(body), kPreviewCharacters)));
}

}  // namespace zv::admin

// ICore: media items as page elements (list thumbnail, preview, file details and download
// links) and the renderer of the bracket tags that content bodies hold.
#include <cstdio>
#include <optional>
#include <string>

#include "body_markup.hpp"
#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/front/images.hpp"
#include "zv/front/member_text.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/image.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

namespace {

// Turns content bodies and media items into page elements. A body is cut at its bracket tags: text
// goes to the page tree part by part, while a tag becomes an image or link at once or loads a
// media row, from which RenderMatter writes the preview, the requested details and the download
// links. A content's own attached item takes the same path through an attribute list built in
// code. Picture addresses come from GetMatterVariant, which makes the resized file when needed;
// download addresses come from getMatterViewURL. The current section and content rows, which may
// be absent, supply the ids in those addresses.
constexpr const char* kLoading = "加载中……";

// A mark as it names files and stands in tags: upper-case hexadecimal, no leading zeros (a
// negative mark as its 32-bit pattern).
std::string HexMark(int32_t mark) {
    char buffer[16];
    // The unsigned cast is what %X expects: 255 gives FF and -1 gives FFFFFFFF, so the text has at
    // most eight digits and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(mark));
    return buffer;
}

// The number of kilobytes with two decimals and the thousands grouped, as the host's Chinese
// regional settings write it, and " KB".
std::string FormatKilobytes(int32_t bytes) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(bytes) / 1024.0);
    std::string number = buffer;
    const std::size_t dot = number.find('.');
    // Walks left from the decimal point in steps of three. Stopping once i is 3 or less keeps the
    // unsigned index from wrapping and a comma from leading the number. 1234567 bytes give 1205.63
    // with the point at 4, so one comma goes in at 1 and the result is 1,205.63 KB.
    for (std::size_t i = dot; i > 3; i -= 3) number.insert(i - 3, ",");
    return number + " KB";
}

// A whole number of 1 to 32767 written in digits; the download sizes of the settings.
std::optional<int16_t> ParseSize(std::string_view text) {
    // Five digits bound the value at 99999, so the sum below cannot overflow; the range test then
    // refuses what an int16_t cannot hold, such as 40000. Leading zeros pass: 00128 is read as
    // 128.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 32767) return std::nullopt;
    return static_cast<int16_t>(value);
}

}  // namespace

// Differs from getMatterPreview in the letter that goes into the file's address and in the
// configured box; the picture work is shared.
std::string ICore::getMatterFront(runtime::ITable& row) {
    return GetMatterVariant(row, "F", "FrontWidth", "FrontHeight");
}

std::string ICore::getMatterPreview(runtime::ITable& row) {
    return GetMatterVariant(row, "P", "PrevWidth", "PrevHeight");
}

// Returns the page address of a copy of the item's picture fitted to the configured box, making
// the file when FitPresentImage does not accept the one on disk. An item of category 1 is its own
// source; the other categories use the picture whose extension stands in their Preview column.
std::string ICore::GetMatterVariant(runtime::ITable& row, std::string_view letter,
                                    std::string_view width_key, std::string_view height_key) {
    runtime::IRuntime& kernel = Kernel();
    const auto category = static_cast<int16_t>(Long(row, "Category"));
    const std::string source_ext = platform::LCase(Text(row, category == 1 ? "Ext" : "Preview"));
    // Without a Preview extension there is no source picture to name, so the method leaves before
    // building a path.
    if (category != 1 && source_ext.empty()) return kernel.PathName("");

    // The copy may have another format than its source, so the two addresses carry different
    // extensions and the file is converted, not just resized.
    const std::string target_ext = getImageExt(source_ext);
    const shared::Timeval intime = Long(row, "Intime");
    const int32_t mark = Long(row, "Mark");
    const std::string source_url = shared::GetMatterURL(category, intime, mark, source_ext);
    const std::string variant_url = GetMatterVariantURL(category, intime, mark, letter, target_ext);
    const std::string variant_path = kernel.MapPath(variant_url);
    const int16_t box_width = shared::ToInt(kernel.Config(width_key));
    const int16_t box_height = shared::ToInt(kernel.Config(height_key));
    if (!shared::FitPresentImage(variant_path, box_width, box_height)) {
        // Converted and fitted under a temporary name, then renamed: a handset that fetches the
        // picture meanwhile never gets it half made or at the wrong size.
        const std::string temp = platform::fs::TempPathFor(variant_path);
        const bool made = ConvertImage(kernel.MapPath(source_url), temp);
        if (made) shared::FitImage(temp, box_width, box_height);
        // Rename is tried only after a successful conversion. If either fails, the temporary file
        // is removed and the page gets the address of the unconverted source instead.
        if (!made || !platform::fs::Rename(temp, variant_path)) {
            (void)platform::fs::RemoveFile(temp);
            return kernel.PathName(source_url);
        }
        shared::FitImage(variant_path, box_width, box_height);
    }
    return kernel.PathName(variant_url);
}

// Fills one of two address templates, chosen by IsRewrite. In the query form, kind 1, section 5,
// content 12, mark 255 and 128 by 160 with no prefix give
// view.asp?Type=1&StapleId=5&ContentId=12&Matter=FF&Width=128&Height=160. In the path form, kind 0
// reads "view" and other kinds "download".
std::string ICore::getMatterViewURL(runtime::ITable& row, int16_t kind, int32_t staple_id,
                                    int32_t content_id, int16_t width, int16_t height,
                                    std::string_view ext, std::string_view staple_mark) {
    runtime::IRuntime& kernel = Kernel();
    const auto category = static_cast<int16_t>(Long(row, "Category"));
    std::string url;
    if (shared::ToStr(kernel.Config("IsRewrite")) == "1") {
        url =
            "$(Prefix)$(Type)/$(StapleId)/$(ContentId)/$(Category)/$(Date)/$(Width)/$(Height)/"
            "$(Matter)/$(Name).$(Ext)";
        url = platform::Replace(url, "$(Type)", kind == 0 ? "view" : "download");
        url = platform::Replace(url, "$(Category)", shared::GetMatterFolder(category));
        url = platform::Replace(
            url, "$(Date)",
            shared::FormatDate(shared::StampToDate(Long(row, "Intime")), "YYYYMMDD"));
    } else {
        url =
            "$(Prefix)view.asp?Type=$(Type)&StapleId=$(StapleId)&ContentId=$(ContentId)&Matter=$("
            "Matter)&Width=$(Width)&"
            "Height=$(Height)";
        url = platform::Replace(url, "$(Type)", std::to_string(kind));
    }

    std::string prefix;
    MiscRow misc(8);
    // The section id is tried first and the mark only if that finds nothing. Slot 4 replaces the
    // usual prefix in slot 3 when slot 5 is 1 and slot 4 is not empty. With no match the prefix
    // stays empty and the address starts at view or download.
    if (FindMiscBySeqId(staple_id, misc) || FindMiscByMark(staple_mark, misc)) {
        const std::string fee = shared::ToStr(misc[4]);
        prefix = shared::ToLng(misc[5]) == 1 && !fee.empty() ? fee : shared::ToStr(misc[3]);
    }
    url = platform::Replace(url, "$(Prefix)", prefix);
    url = platform::Replace(url, "$(StapleId)", std::to_string(staple_id));
    url = platform::Replace(url, "$(ContentId)", std::to_string(content_id));
    url = platform::Replace(url, "$(Width)", std::to_string(width));
    url = platform::Replace(url, "$(Height)", std::to_string(height));
    url = platform::Replace(url, "$(Matter)", HexMark(Long(row, "Mark")));
    // The encoded title holds just letters, digits and percent escapes, so it cannot bring in a
    // slash, a dot or a placeholder that the replacement after it would fill.
    url = platform::Replace(url, "$(Name)",
                            EncodeFileName(shared::GetFileBaseName(Text(row, "Title"))));
    url = platform::Replace(url, "$(Ext)", category == 1 ? getImageExt(ext) : std::string(ext));
    return kernel.PathName(url);
}

// Percent-encodes the UTF-8 bytes other than ASCII letters and digits, punctuation included: "a-b"
// becomes a%2Db, and a Chinese character of three bytes becomes three escapes.
std::string ICore::EncodeFileName(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const platform::Bytes bytes = shared::StringToUTF8(text);
    std::string out;
    for (const auto byte : bytes) {
        // As a signed char, a byte above 127 would be negative and index outside the hex digits.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// The hit count goes in first; being plain digits, it cannot form a time variable for the second
// replacement to pick up.
std::string ICore::FormatSuffix(int32_t hit, int32_t time, std::string_view suffix) {
    const std::string text = platform::Replace(suffix, "$(Hit)", std::to_string(hit));
    return ReplaceTimeVariables(shared::StampToDate(time), text);
}

// Renders the content's attached item as if its body held a tag for it. The name "image" fits any
// kind of item, because RenderMatter goes by the row's category. The forced flag makes non-image
// items show file size and download count even where the attributes do not ask for them.
void ICore::ExportContentMatter() {
    if (!content_) return;
    std::string attributes = "id=" + HexMark(Long(*content_, "Matter"));
    attributes += Long(*content_, "Download") == 1
                      ? ",download=1,name=0,imageSize=1,fileSize=1,content=0,count=1"
                      : ",download=0";
    RenderTag("image", ParseTagAttributes(attributes), true);
}

// Alternates text and tags: the text before a tag, the tag itself, then on from the tag's end. The
// last part is written even when empty, so an empty body still yields one line.
void ICore::RenderContentBody(std::string_view body) {
    const bool markup = content_ && Long(*content_, "IsWML") == 1;
    markup::IXML& tree = Tree();
    // Each text part becomes an element of its own: markup that a tag interrupts is closed before
    // the tag and opened again after it.
    OpenElements open;
    const auto write_part = [&](std::string_view part) {
        if (markup) {
            // Reopen must come before Feed, which takes in the elements this part opens and
            // closes, and Close after it. Bold text cut by an image tag thus becomes a closed bold
            // part, the image, and a second bold part.
            std::string text = open.Reopen();
            open.Feed(part);
            text += part;
            text += open.Close();
            tree.Println(Variant(createText(text)));
        } else {
            tree.Println(Variant(part));
        }
    };
    std::size_t pos = 0;
    while (const std::optional<ContentTag> tag = FindContentTag(body, pos)) {
        if (tag->begin > pos) write_part(body.substr(pos, tag->begin - pos));
        RenderTag(tag->name, ParseTagAttributes(tag->attributes), false);
        pos = tag->end;
    }
    write_part(body.substr(pos));
}

ICore::TagAttributes ICore::ParseTagAttributes(std::string_view text) {
    return ParseContentTagAttributes(text);
}

std::string ICore::GetTagAttribute(const TagAttributes& pairs, std::string_view key) {
    return ContentTagAttribute(pairs, key);
}

// "img" and "link" need nothing but their attributes; the four media names load a row by its mark.
// Unknown names, unreadable ids, missing rows and hidden items write nothing, so a bad tag just
// vanishes from the page.
void ICore::RenderTag(std::string_view name, const TagAttributes& pairs, bool forced) {
    markup::IXML& tree = Tree();
    if (name == "img") {
        const ElementPtr image =
            CreateImg(GetTagAttribute(pairs, "src"), GetTagAttribute(pairs, "text"));
        const std::string href = GetTagAttribute(pairs, "href");
        if (href.empty()) {
            tree.Printf(Variant(image));
        } else {
            tree.Printf(Variant(CreateA(href, "", Variant(image))));
        }
        return;
    }
    if (name == "link") {
        tree.Printf(Variant(
            CreateA(GetTagAttribute(pairs, "href"), GetTagAttribute(pairs, "text"), Variant())));
        return;
    }
    if (name != "image" && name != "ring" && name != "video" && name != "soft") return;

    const std::optional<int32_t> mark = ParseMatterId(GetTagAttribute(pairs, "id"));
    if (!mark) return;
    const std::shared_ptr<runtime::ITable> matter = Kernel().Table("ZAVIO_MATTER");
    if (!matter->Exec("*", "Mark=" + std::to_string(*mark)) || Long(*matter, "Hidden") == 1) return;

    // Every link of the block leads back to this page.
    SetQuery("Referer", Variant(referer_));
    // The destructor clears the Referer on leaving the scope, also when RenderMatter throws;
    // otherwise links written later on the page would carry it too.
    struct DropReferer {
        ICore& core;
        ~DropReferer() { core.SetQuery("Referer", Variant()); }
    } drop{*this};
    RenderMatter(*matter, pairs, forced);
}

// Images and other files take separate branches. For an image, the download attribute decides
// whether anything follows the preview; for other files, the links are written whatever that
// attribute says.
void ICore::RenderMatter(runtime::ITable& matter, const TagAttributes& pairs, bool forced) {
    runtime::IRuntime& kernel = Kernel();
    markup::IXML& tree = Tree();
    const auto category = static_cast<int16_t>(Long(matter, "Category"));
    const shared::Timeval intime = Long(matter, "Intime");
    const int32_t mark = Long(matter, "Mark");
    const std::string ext = Text(matter, "Ext");
    const std::string size_text =
        FormatKilobytes(shared::GetFileLength(shared::GetMatterPath(category, intime, mark, ext)));
    const auto shown = [&](std::string_view key) { return GetTagAttribute(pairs, key) == "1"; };

    const int32_t staple_id = staple_ ? Long(*staple_, "SeqId") : 0;
    const std::string staple_mark = staple_ ? Text(*staple_, "Mark") : std::string();
    const int32_t content_id = content_ ? Long(*content_, "SeqId") : 0;
    // Passes kind 1, the download form. The extension is a parameter because a JAR item may also
    // offer its JAD file.
    const auto link = [&](std::string_view text, int16_t width, int16_t height,
                          std::string_view link_ext) {
        const std::string url = getMatterViewURL(matter, 1, staple_id, content_id, width, height,
                                                 link_ext, staple_mark);
        tree.Println(Variant(CreateA(url, text, Variant())));
    };
    const auto width = static_cast<int16_t>(Long(matter, "Width"));
    const auto height = static_cast<int16_t>(Long(matter, "Height"));
    const auto preview = [&] {
        tree.Println(Variant(tree.CreateImg(getMatterPreview(matter), kLoading)));
    };

    if (category == 1) {
        shared::UpdateMatterSize(matter);
        // Read again because UpdateMatterSize works on this row; the width and height taken above
        // predate that call and serve the non-image branch.
        const auto kept_width = static_cast<int16_t>(Long(matter, "Width"));
        const auto kept_height = static_cast<int16_t>(Long(matter, "Height"));
        preview();
        if (!shown("download")) return;
        if (shown("name")) tree.Println(Variant("图片名称：" + ShownColumn(matter, "Title")));
        if (shown("imageSize")) {
            tree.Println(Variant("图片尺寸：" + std::to_string(kept_width) + "x" +
                                 std::to_string(kept_height)));
        }
        if (shown("fileSize")) tree.Println(Variant("图片大小：" + size_text));
        if (shown("content")) tree.Println(Variant("图片说明：" + ShownColumn(matter, "Content")));
        if (shown("count")) tree.Println(Variant("下载次数：" + Text(matter, "Download")));
        if (shared::ToStr(kernel.Config("DownType")) == "1") {
            tree.Println(Variant("按下列尺寸下载"));
            std::string_view sizes_text;
            const std::string sizes = shared::ToStr(kernel.Config("DownConfig"));
            sizes_text = sizes;
            std::size_t start = 0;
            // Walks a list such as 128x128|176x208, writing one link per size. Entries without an
            // "x" or with a part that ParseSize refuses are skipped, so an empty setting yields no
            // size links.
            while (true) {
                const std::size_t bar = sizes_text.find('|', start);
                const std::string_view entry = sizes_text.substr(
                    start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
                if (const std::size_t x = entry.find('x'); x != std::string_view::npos) {
                    const auto w = ParseSize(entry.substr(0, x));
                    const auto h = ParseSize(entry.substr(x + 1));
                    if (w && h) link(entry, *w, *h, ext);
                }
                if (bar == std::string_view::npos) break;
                start = bar + 1;
            }
        } else {
            link("下载到手机", kept_width, kept_height, ext);
        }
        if (shared::ToStr(kernel.Config("DownOrig")) == "1")
            link("原始尺寸下载", kept_width, kept_height, ext);
        return;
    }

    // Here the preview is a separate picture, so it is shown only if its extension is among the
    // allowed image types.
    if ((category == 3 || category == 4) &&
        shared::InList(shared::ToStr(kernel.Config("AllowImage")), Text(matter, "Preview"),
                       false)) {
        preview();
    }
    if (shown("name")) tree.Println(Variant(ShownColumn(matter, "Title")));
    if (shown("fileSize") || forced) tree.Println(Variant("文件大小：" + size_text));
    if (shown("content")) tree.Println(Variant("文件说明：" + ShownColumn(matter, "Content")));
    if (shown("count") || forced) tree.Println(Variant("下载次数：" + Text(matter, "Download")));
    if (platform::UCase(ext) == "JAR") {
        // The JAD link depends on the file being on disk beside the JAR, since the row records
        // only the item's own extension.
        if (shared::FileExists(shared::GetMatterPath(category, intime, mark, "jad"))) {
            link("下载JAD文件", width, height, "jad");
        }
        link("下载JAR文件", width, height, ext);
    } else {
        link("下载到手机", width, height, ext);
    }
}

}  // namespace zv::front

// IMatter's work on existing items: hiding and restoring, removal with the item's files, the
// edit window's save, making contents from items, and clearing the derived pictures.
#include <map>
#include <string>
#include <vector>

#include "content/content.hpp"
#include "content/matter.hpp"
#include "content/matter_reach.hpp"
#include "content/matter_row.hpp"
#include "members/selection.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::Variant;
using shared::ToLng;
using shared::ToStr;

namespace {

// 1048576 bytes is 1 MiB; SaveModify gives it to Parse as the bound for the posted edit, uploads
// included, and quotes it in the refusal.
constexpr int32_t kModifyLimit = 1048576;
constexpr std::size_t kRemarkLength = 255;
// Suffix letters put between an item's base name and the dot. They are lower-cased when used,
// because DeleteNamedFiles compares against lower-case names.
constexpr std::string_view kDerived[] = {"D", "P", "F"};

std::string Setting(std::string_view key) { return ToStr(Kernel().Config(key)); }

// The extensions of a "|"-list of the settings, lower-cased.
std::vector<std::string> Extensions(std::string_view key) {
    std::vector<std::string> out;
    const std::string list = Setting(key);
    std::size_t start = 0;
    // The bound is inclusive so that an empty setting or a trailing bar still gets a pass; that
    // pass yields an empty piece, which is dropped. "gif||JPG" therefore gives "gif" and "jpg".
    while (start <= list.size()) {
        const std::size_t bar = list.find('|', start);
        // On the last piece bar is npos, so the count is far too large and substr stops at the end
        // of the list.
        std::string ext = platform::LCase(list.substr(start, bar - start));
        if (!ext.empty()) out.push_back(std::move(ext));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

void AddNames(std::vector<std::string>& names, const std::string& base,
              const std::vector<std::string>& extensions) {
    for (const std::string& ext : extensions)
        names.push_back(std::string(base).append(".").append(ext));
}

// The file base is the mark in lower-case hexadecimal: mark 6719 gives "1a3f".
std::string LowerBase(const runtime::ITable& m) {
    return platform::LCase(MarkHex(ToLng(m.Item("Mark"))));
}

// The item's derived pictures: D, P and F beside an image, P and F (and D) beside the preview
// of a video or software item; none for a ring tone.
void AddDerivedNames(std::vector<std::string>& names, const std::string& base, int16_t category,
                     const std::vector<std::string>& images, bool with_download_size) {
    if (category != 1 && category != 3 && category != 4) return;
    for (std::string_view letter : kDerived) {
        // A video or software item gets its D names only when the caller asks: RemoveMatter does,
        // ClearMatterCache does not. An image gets them either way.
        if (letter == "D" && category != 1 && !with_download_size) continue;
        AddNames(names, base + platform::LCase(letter), images);
    }
}

// Builds the tag that stands for one item in a content's body. The id is written with MarkHex, the
// same form ContentsShowing searches bodies for, so the two must change together. An unknown
// category gives an empty string, which MakeSelectedContents leaves out.
std::string Tag(int16_t category, int32_t mark) {
    const std::string hex = MarkHex(mark);
    switch (category) {
        case 1:
            return "[image,id=" + hex +
                   ",download=1,name=1,imageSize=1,fileSize=1,content=0,count=1]";
        case 2:
            return "[ring,id=" + hex + ",name=1,fileSize=1,content=0,count=1]";
        case 3:
            return "[video,id=" + hex + ",name=1,fileSize=1,content=0,count=1]";
        case 4:
            return "[soft,id=" + hex + ",name=1,fileSize=1,content=0,count=1]";
        default:
            return {};
    }
}

}  // namespace

void IMatter::ChangeSelected() {
    if (!HasRight("ModifyMatter")) return WriteTextReply("您没有编辑素材的权限");
    // Type 0 hides the items; any other number restores them.
    const bool hide = shared::ToInt(Variant(PostedField("Type"))) == 0;
    const std::vector<int32_t> ids = SelectedIds(PostedField("SeqId"));
    if (ids.empty())
        return WriteTextReply(std::string("请指定您要") + (hide ? "隐藏" : "恢复") + "的素材");
    bool changed = false;
    for (int32_t id : ids) {
        const auto m = LoadMatterInReach(id);
        // An id that is missing or out of reach is passed over without a message, and the answer
        // is still OK.
        if (!m) continue;
        const std::vector<ShowingContent> showing = ContentsShowing(ToLng(m->Item("Mark")));
        shared::ExecuteSQL(std::string("UPDATE ZAVIO_MATTER SET Hidden=") + (hide ? "1" : "0") +
                           " WHERE SeqId=" + std::to_string(id));
        ClearContentPages(showing);
        changed = true;
    }
    // The home page's cache is dropped once after the loop, and only if at least one item was in
    // reach.
    if (changed) shared::ClearCache("index", 0, 0, 0);
    WriteTextReply("OK");
}

void IMatter::RemoveSelected() {
    if (!HasRight("DeleteMatter")) return WriteTextReply("您没有删除素材的权限");
    // RemoveMatter checks reach for each id by itself. A file error thrown from it ends the loop,
    // so the ids before it stay removed, the later ones are untouched and no OK is written.
    for (int32_t id : SelectedIds(PostedField("SeqId"))) RemoveMatter(id);
    WriteTextReply("OK");
}

// Works from the files to the row to the contents that refer to it. If a file cannot be deleted,
// the exception leaves the row in place, so the removal can be repeated; files already gone are
// then simply not found.
void IMatter::RemoveMatter(int32_t id) {
    const auto m = LoadMatterInReach(id);
    if (!m) return;
    const int16_t category = shared::ToInt(m->Item("Category"));
    const int32_t mark = ToLng(m->Item("Mark"));
    const std::string base = LowerBase(*m);
    const std::vector<std::string> images = Extensions("AllowImage");
    std::vector<std::string> names;
    // Lists every name the item could have under the present settings: an image by the picture
    // extensions, a video or software item by its own extensions plus those of its preview. Every
    // other category is treated as a ring tone.
    switch (category) {
        case 1:
            AddNames(names, base, images);
            break;
        case 3:
        case 4:
            AddNames(names, base, Extensions(category == 3 ? "AllowVideo" : "AllowSoft"));
            AddNames(names, base, images);
            break;
        default:
            AddNames(names, base, Extensions("AllowRing"));
            break;
    }
    // The lists may overlap, as when the stored extension is also among the allowed ones;
    // DeleteNamedFiles puts the names in a set, so repeats do no harm.
    AddDerivedNames(names, base, category, images, true);
    // The files the row names go whatever the settings list now: the item under its stored
    // extension, its preview and a JAD descriptor.
    names.push_back(base + "." + platform::LCase(ToStr(m->Item("Ext"))));
    if (const std::string preview = ToStr(m->Item("Preview")); !preview.empty())
        names.push_back(base + "." + platform::LCase(preview));
    names.push_back(base + ".jad");
    DeleteNamedFiles(MatterFolder(*m), names);

    // Must run before the update below sets Matter to 0; afterwards the contents that attach the
    // item could no longer be found by its mark.
    const std::vector<ShowingContent> showing = ContentsShowing(mark);
    shared::ExecuteSQL("DELETE FROM ZAVIO_MATTER WHERE SeqId=" + std::to_string(id));
    // No content keeps naming an item that is gone; tags in bodies are left as written.
    shared::ExecuteSQL("UPDATE ZAVIO_CONTENT SET Matter=0 WHERE Matter=" + std::to_string(mark));
    ClearContentPages(showing);
    shared::ClearCache("index", 0, 0, 0);
}

// Each check that fails only sets message_, and all paths end in the one WriteFrameAnswer at the
// bottom. error_ is set to false on the success path alone.
void IMatter::SaveModify() {
    Reader().SetAllow(Setting("AllowImage") + "|" + Setting("AllowSoft"));
    std::shared_ptr<runtime::ITable> m;
    if (!HasRight("ModifyMatter")) {
        // The right and the item are checked before Parse, so a refused request's body is not
        // parsed here. This works because SeqId comes from the query string and not from the form
        // fields. The condition also assigns m, which the last branch relies on.
        message_ = "您没有编辑素材的权限";
    } else if (!(m = LoadMatterInReach(shared::RequestLong(Reader().QueryString("SeqId", 936))))) {
        message_ = "找不到您要编辑的素材";
    } else if (Reader().Parse(kModifyLimit) != markup::IIO::kParsed) {
        message_ = "超过最大数据请求长度：" + std::to_string(kModifyLimit);
    } else {
        const int16_t category = shared::ToInt(m->Item("Category"));
        const shared::Timeval intime = ToLng(m->Item("Intime"));
        const int32_t mark = ToLng(m->Item("Mark"));
        std::string preview = ToStr(m->Item("Preview"));
        // A descriptor is taken only for a JAR item and only if the upload is not empty and has
        // the extension JAD. It is stored under the item's own mark, whatever the uploaded file
        // was called.
        if (platform::UCase(ToStr(m->Item("Ext"))) == "JAR") {
            const auto jad = Reader().File("JAD", 0);
            if (jad && jad->FileSize() > 0 && platform::UCase(jad->FileExt()) == "JAD")
                jad->Save(shared::GetMatterPath(category, intime, mark, "jad"));
        }
        if (category == 3 || category == 4) {
            const auto pre = Reader().File("PRE", 0);
            // The preview's extension changes only after the new file was saved. With no upload,
            // an empty one, a disallowed extension or a failed save, the row keeps the old value.
            if (pre && pre->FileSize() > 0 &&
                shared::InList(Setting("AllowImage"), pre->FileExt(), false) &&
                pre->Save(shared::GetMatterPath(category, intime, mark, pre->FileExt()))) {
                preview = platform::LCase(pre->FileExt());
            }
        }
        const std::string title = Reader().Form("Title", 936);
        const std::string remark = CutCharacters(Reader().Form("Content", 936), kRemarkLength);
        const std::vector<ShowingContent> showing = ContentsShowing(mark);
        // Only title, preview extension and remark are written. Category, Intime, Mark and Ext
        // stay as they are, since the paths of the item's files are derived from them.
        shared::ExecuteSQL("UPDATE ZAVIO_MATTER SET Title='" + shared::QuoteSQL(title) +
                           "',Preview='" + shared::QuoteSQL(preview) + "',Content='" +
                           shared::QuoteSQL(remark) +
                           "' WHERE SeqId=" + std::to_string(ToLng(m->Item("SeqId"))));
        ClearContentPages(showing);
        shared::ClearCache("index", 0, 0, 0);
        error_ = false;
        message_ = "素材编辑成功";
    }
    WriteFrameAnswer("编辑素材", error_, message_, {},
                     {FrameFormLine("frmMain"), std::string(kEnableSubmit)});
}

// With Category "1" the chosen items become tags in the body of one content; otherwise each item
// becomes a content of its own, with the item's title, the item attached by its mark and an empty
// body.
void IMatter::MakeSelectedContents() {
    if (!HasRight("ModifyMatter")) return WriteTextReply("您没有编辑素材的权限");
    const std::vector<int32_t> ids = SelectedIds(Reader().Form("SeqId", 936));
    const bool combined = Reader().Form("Category", 936) == "1";
    // Trimmed, so that a title of blanks alone counts as missing in the combined mode.
    const std::string title = platform::Trim(Reader().Form("Title", markup::IIO::kUtf8));
    const std::shared_ptr<runtime::ITable> staple =
        shared::GetStaple(Variant(shared::RequestLong(Reader().Form("Staple", 936))), 0, 0);
    // A section that was not found shows as SeqId 0, not as a null pointer.
    if (ToLng(staple->Item("SeqId")) == 0) return WriteTextReply("找不到目标栏目");
    if (ToLng(staple->Item("Category")) != 0) return WriteTextReply("非普通栏目不能生成内容");
    if (combined && title.empty()) return WriteTextReply("请输入内容标题");
    std::string markup;
    for (int32_t id : ids) {
        const auto m = LoadMatterInReach(id);
        if (!m) continue;
        const int32_t mark = ToLng(m->Item("Mark"));
        if (!combined) {
            InsertContentRow(*staple, ToStr(m->Item("Title")), mark, "", 2);
        } else if (const std::string tag = Tag(shared::ToInt(m->Item("Category")), mark);
                   !tag.empty()) {
            // One tag to a line, in the order of the ids: an image with mark 6719 adds a line that
            // starts "[image,id=1A3F,download=1".
            markup += tag + "\r\n";
        }
    }
    if (combined) InsertContentRow(*staple, title, 0, markup, 2);
    WriteTextReply("OK");
}

void IMatter::ClearMatterCache() {
    // Deleting every derived picture changes what the media pages serve: it takes the right to
    // change the library.
    if (!HasRight("ModifyMatter")) return WriteTextReply("您没有清空素材缓存的权限");
    const std::vector<std::string> images = Extensions("AllowImage");
    // One listing per day folder, however many items it holds.
    std::map<std::string, std::vector<std::string>> by_folder;
    platform::db::RecordsetPtr rs = Kernel().Execute(
        "SELECT Category,Intime,Mark FROM ZAVIO_MATTER", nullptr, platform::db::kOptionUnspecified);
    for (; !rs->Eof(); rs->MoveNext()) {
        const int16_t category = shared::ToInt(rs->Field("Category"));
        // Skipped before by_folder is touched, so a folder of ring tones gets no entry and is not
        // listed.
        if (category != 1 && category != 3 && category != 4) continue;
        // The first item of a day creates the folder's list, and later items of the same category
        // and day add to it.
        std::vector<std::string>& names =
            by_folder[MatterFolder(category, ToLng(rs->Field("Intime")))];
        AddDerivedNames(names, platform::LCase(MarkHex(ToLng(rs->Field("Mark")))), category, images,
                        false);
    }
    rs->Close();
    // Deletion starts only after the whole table has been read and the recordset closed. A file
    // that cannot be deleted throws, which leaves the remaining folders as they were.
    for (const auto& [folder, names] : by_folder) DeleteNamedFiles(folder, names);
    WriteTextReply("OK");
}

}  // namespace zv::admin

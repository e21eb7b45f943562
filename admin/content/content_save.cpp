// IContent's save handlers: a new content and an edited one, with an attachment taken from an
// upload, a remote address or the media library.
#include <optional>
#include <string>
#include <vector>

#include "content/content.hpp"
#include "content/matter_row.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/image.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::Variant;
using shared::ToLng;
using shared::ToStr;

namespace {

// 10 * 1024 * 1024 for a new content and 3 * 1024 * 1024 for an edit. Each is used for Parse and
// again in the message, so the number shown is the one applied.
constexpr int32_t kAddLimit = 10485760;
constexpr int32_t kModifyLimit = 3145728;

// Each name is both a form field and a column, copied one to one by SaveAdd. StapleTitle, Mark,
// Matter and Intime do not keep their posted values: the section, Attach and the clock replace
// them before the insert.
constexpr std::string_view kAddFields[] = {
    "StapleId", "StapleTitle", "Category", "Title", "Content", "Length", "Place", "Download",
    "Templet",  "Commend",     "Hot",      "IsWML", "Price",   "Matter", "Mark",  "Intime"};
// Leaves out the section and the creation time, so an edit cannot move a content or change its
// date. SaveModify needs both as loaded from the table, for clearing caches and for the preview
// address.
constexpr std::string_view kModifyFields[] = {"Category", "Title",    "Content", "Length",
                                              "Place",    "Download", "Templet", "Commend",
                                              "Hot",      "IsWML",    "Price"};

std::string Setting(std::string_view key) { return ToStr(Kernel().Config(key)); }
// Gives a quoted SQL literal with the column's text escaped by QuoteSQL; the surrounding quotes
// are already included, so the statements add none.
std::string Text(const runtime::ITable& row, std::string_view column) {
    return "'" + shared::QuoteSQL(ToStr(row.Item(column))) + "'";
}
// Formats a column for a statement without quotes. Going through ToLng means that posted text
// reaches the SQL as an integer. The overload with three arguments below does the opposite job and
// stores a number in a row.
std::string Number(const runtime::ITable& row, std::string_view column) {
    return std::to_string(ToLng(row.Item(column)));
}

bool IsPicture(std::string_view ext) { return shared::InList(Setting("AllowImage"), ext, false); }

// A picture fitted into the box of the settings; its size, or the size read when fitting gives
// none.
shared::ImageSize FitIntoBox(const std::string& path) {
    // Either side being 0 counts as no result. For previews the callers ignore the returned size
    // and use the call for fitting the file alone.
    shared::ImageSize size = shared::FitImage(path, shared::ToInt(Kernel().Config("KeepWidth")),
                                              shared::ToInt(Kernel().Config("KeepHeight")));
    if (size.width == 0 || size.height == 0) size = shared::GetImageSize(path);
    return size;
}

// The file was written whole: it exists with the expected length.
bool Written(const std::string& path, std::size_t size) {
    // Comparing lengths catches a partial write: 5000 bytes expected and 4096 on disk gives false.
    // The existence test comes first, so the length is not asked of a missing file.
    return shared::FileExists(path) &&
           static_cast<std::size_t>(shared::GetFileLength(path)) == size;
}

// A new media row: the columns from the file, a mark drawn under the lock and the current time.
std::shared_ptr<runtime::ITable> NewMatter(std::string_view ext, std::string_view title,
                                           std::string_view source) {
    // Fills only what follows from the file name. The category depends on the extension, and
    // callers stop when it is 0. Mark, Intime, sizes and Preview are added by them later, and
    // nothing reaches the database before InsertMatterRow.
    std::shared_ptr<runtime::ITable> m = Kernel().Table("ZAVIO_MATTER");
    m->SetItem("Ext", Variant(std::string(ext)));
    m->SetItem("Category", Variant(int32_t{shared::GetMatterCategory(ext)}));
    m->SetItem("Title", Variant(std::string(title)));
    m->SetItem("Source", Variant(std::string(source)));
    return m;
}

void Number(runtime::ITable& row, std::string_view column, int32_t value) {
    row.SetItem(column, Variant(value));
}

// The day folder of a new item; false when it cannot be made (the write then fails and says so).
bool MakeFolderFor(int16_t category, shared::Timeval intime) {
    // Only ComError is turned into false; any other exception passes on to the caller.
    try {
        shared::MakeMatterFolder(category, intime);
        return true;
    } catch (const platform::ComError&) {
        return false;
    }
}

}  // namespace

// Sets the content's Matter from the chosen source. False means that a file could not be stored
// and message_ says which; the save handlers then skip their SQL. Having no attachment is not an
// error and gives true.
bool IContent::Attach(runtime::ITable& content) {
    // Reset first, so every path that stores no file leaves the content without an attachment
    // instead of with a posted or older mark.
    Number(content, "Matter", 0);
    switch (shared::ToInt(Variant(Reader().Form("Attach", 936)))) {
        case 0:
            return AttachUploadedFile(content);
        case 1:
            return AttachRemoteFile(content);
        case 2:
            // A library item already has its file and row, so taking over its mark is enough.
            Number(content, "Matter", shared::RequestLong(Reader().Form("Attach2", 936)));
            return true;
        default:
            return true;
    }
}

// Stores the upload as a new library item and points the content at it. The file is written first,
// the library row second and the content's Matter last, so a failed write leaves no row that
// refers to it.
bool IContent::AttachUploadedFile(runtime::ITable& content) {
    const std::shared_ptr<markup::IForm> file = Reader().File("Attach0", 0);
    if (!file || file->FileSize() <= 0) return true;
    const std::string ext = file->FileExt();
    std::shared_ptr<runtime::ITable> m =
        NewMatter(ext, shared::GetFileName(file->FileName()), file->FileName());
    // The extension belongs to no media category: the content is still saved, without an
    // attachment.
    const int16_t category = shared::ToInt(m->Item("Category"));
    if (category == 0) return true;
    // One mark and one time serve both the row and the path. The JAD and preview files reuse them,
    // so their paths differ from the main one just by the extension passed in.
    const int32_t mark = shared::NextMark();
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    Number(*m, "Mark", mark);
    Number(*m, "Intime", now);
    const std::string path = shared::GetMatterPath(category, now, mark, ext);
    // Evaluated left to right: the folder must exist before the save, and the length is checked
    // after it. The check also has to precede FitIntoBox, which may change the file and its
    // length.
    if (!MakeFolderFor(category, now) || !file->Save(path) ||
        !Written(path, static_cast<std::size_t>(file->FileSize()))) {
        message_ = "附件保存失败：" + file->FileName();
        return false;
    }
    // Category 1 is measured as a picture, and the size after fitting is what gets stored.
    if (category == 1) {
        const shared::ImageSize size = FitIntoBox(path);
        Number(*m, "Width", size.width);
        Number(*m, "Height", size.height);
    } else if (category == 3 || category == 4) {
        // A JAD is taken only beside a JAR, and only if its own extension says so; the preview
        // below is open to both categories, 3 and 4.
        if (platform::UCase(ext) == "JAR") {
            const auto jad = Reader().File("JAD0", 0);
            if (jad && jad->FileSize() > 0 && platform::UCase(jad->FileExt()) == "JAD")
                jad->Save(shared::GetMatterPath(category, now, mark, jad->FileExt()));
        }
        const auto pre = Reader().File("PRE0", 0);
        if (pre && pre->FileSize() > 0 && IsPicture(pre->FileExt())) {
            const std::string pre_path = shared::GetMatterPath(category, now, mark, pre->FileExt());
            // The preview is optional. Preview is set only once its file is saved, and holds just
            // the extension, as the rest of the path follows from the row itself.
            if (pre->Save(pre_path)) {
                m->SetItem("Preview", Variant(platform::LCase(pre->FileExt())));
                FitIntoBox(pre_path);
            }
        }
    }
    InsertMatterRow(*m);
    Number(content, "Matter", mark);
    // Comes after the insert, so the mark is recorded as the last one only when a row uses it.
    shared::SetLastMark(mark);
    return true;
}

// Follows the same steps as AttachUploadedFile, with the extension and title taken from the
// address and the companions from the JAD1 and PRE1 addresses.
bool IContent::AttachRemoteFile(runtime::ITable& content) {
    const std::string address = Reader().Form("Attach1", 936);
    const std::string ext = shared::GetFileExt(address);
    std::shared_ptr<runtime::ITable> m = NewMatter(ext, shared::GetFileName(address), address);
    const int16_t category = shared::ToInt(m->Item("Category"));
    // Tested before fetching, so an address with an unsupported extension causes no request.
    if (category == 0) return true;
    const std::optional<platform::Bytes> data = FetchRemote(address);
    // A failed fetch lets the content be saved without an attachment, unlike a failed write below,
    // which stops the save.
    if (!data) return true;
    const int32_t mark = shared::NextMark();
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    Number(*m, "Mark", mark);
    Number(*m, "Intime", now);
    const std::string path = shared::GetMatterPath(category, now, mark, ext);
    if (!MakeFolderFor(category, now) || !shared::WriteBinaryFile(path, *data, true) ||
        !Written(path, data->size())) {
        message_ = "附件保存失败：" + address;
        return false;
    }
    if (category == 1) {
        const shared::ImageSize size = FitIntoBox(path);
        Number(*m, "Width", size.width);
        Number(*m, "Height", size.height);
    } else if (category == 3 || category == 4) {
        if (platform::UCase(ext) == "JAR") {
            const std::string jad = Reader().Form("JAD1", 936);
            const std::string jad_ext = shared::GetFileExt(jad);
            if (platform::UCase(jad_ext) == "JAD") {
                if (const auto got = FetchRemote(jad))
                    shared::WriteBinaryFile(shared::GetMatterPath(category, now, mark, jad_ext),
                                            *got, true);
            }
        }
        const std::string pre = Reader().Form("PRE1", 936);
        const std::string pre_ext = shared::GetFileExt(pre);
        // An address left blank has no extension and ends here, before any fetch.
        if (!pre_ext.empty() && IsPicture(pre_ext)) {
            if (const auto got = FetchRemote(pre)) {
                const std::string pre_path = shared::GetMatterPath(category, now, mark, pre_ext);
                if (shared::WriteBinaryFile(pre_path, *got, true)) {
                    m->SetItem("Preview", Variant(platform::LCase(pre_ext)));
                    FitIntoBox(pre_path);
                }
            }
        }
    }
    InsertMatterRow(*m);
    Number(content, "Matter", mark);
    shared::SetLastMark(mark);
    return true;
}

// Runs the checks in order, and the first that fails sets message_. Every path ends in the one
// WriteFrameAnswer call, with error_ cleared only after the insert.
void IContent::SaveAdd() {
    // Set before Parse, so the list of allowed extensions is in place when the body is read.
    Reader().SetAllow(Setting("AllowAttach"));
    // Comes from the query string, so it is known even when the body is refused, and the answer
    // can still find the form.
    const int32_t option = shared::RequestLong(Reader().QueryString("Option", 936));
    std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_CONTENT");
    if (!HasRight("AddContent")) {
        message_ = "您没有添加内容的权限";
    } else if (Reader().Parse(kAddLimit) != markup::IIO::kParsed) {
        message_ = "超过最大数据请求长度：" + std::to_string(kAddLimit);
    } else {
        for (std::string_view field : kAddFields)
            row->SetItem(field, Variant(Reader().Form(field, 936)));
        const int32_t staple_id = ToLng(row->Item("StapleId"));
        // A section of 0 is not looked up. Both a null result and a row whose SeqId is 0 count as
        // no section.
        const std::shared_ptr<runtime::ITable> staple =
            staple_id == 0 ? nullptr : shared::GetStaple(Variant(staple_id), 0, 0);
        if (!staple || ToLng(staple->Item("SeqId")) == 0) {
            message_ = "请选择内容所属栏目";
        } else if (ToLng(staple->Item("Category")) != 0) {
            message_ = "非普通栏目不能新建内容";
        } else if (ToStr(row->Item("Title")).empty()) {
            message_ = "请输入内容标题";
        } else if (ToLng(row->Item("Category")) == 1 && ToStr(row->Item("Content")).empty()) {
            message_ = "请将连接地址填在内容文本中";
        } else if (Attach(*row)) {
            // Attach was the last condition because it stores files: a missing title or section is
            // refused before anything is written to disk. Title and mark of the section are copied
            // from its row, replacing what was posted.
            row->SetItem("StapleTitle", staple->Item("Title"));
            row->SetItem("Mark", staple->Item("Mark"));
            Number(*row, "Intime", shared::DateToStamp(platform::Now()));
            const runtime::ITable& r = *row;
            // Values match the columns by position, 19 of each, so a new column needs its value at
            // the same place. The fixed 1,0,0 fill Examine, Hidden and RemarkTotal.
            shared::ExecuteSQL(
                "INSERT INTO ZAVIO_CONTENT "
                "(StapleId,StapleTitle,Category,Title,Content,Length,Place,Download,"
                "Templet,Commend,Hot,IsWML,Price,Matter,Mark,Examine,Hidden,RemarkTotal,Intime) "
                "VALUES (" +
                Number(r, "StapleId") + "," + Text(r, "StapleTitle") + "," + Number(r, "Category") +
                "," + Text(r, "Title") + "," + Text(r, "Content") + "," + Number(r, "Length") +
                "," + Number(r, "Place") + "," + Number(r, "Download") + "," + Text(r, "Templet") +
                "," + Number(r, "Commend") + "," + Number(r, "Hot") + "," + Number(r, "IsWML") +
                "," + Text(r, "Price") + "," + Number(r, "Matter") + "," + Text(r, "Mark") +
                ",1,0,0," + Number(r, "Intime") + ")");
            // Cleared after the insert, so pages built again from now on include the new content.
            shared::ClearCache("index", 0, 0, 0);
            shared::ClearCache("staple", staple_id, 0, 0);
            error_ = false;
            message_ = "内容新建成功";
        }
    }
    std::vector<std::string> before;
    std::vector<std::string> after;
    if (!error_) {
        before.push_back("    prt.jsnx.Simulator.open(\"staple.asp?StapleId=" +
                         Number(*row, "StapleId") + "\");");
        // The form is made ready for the next content of the same section only after a save.
        after = {"    prt.MsgBox.doAccept(function () {",
                 "        var frm = prt.document.getElementById(\"frmMain_" +
                     std::to_string(option) + "\");",
                 "        frm.SubmitButton.disabled = false;",
                 "        var staple = frm.StapleId.value;",
                 "        frm.reset();",
                 "        frm.StapleId.value = staple;",
                 "    }, true);"};
    } else {
        // After a failure the form is not reset, so the input stays and the button works again for
        // another try.
        after = {FrameFormLine("frmMain_" + std::to_string(option)), std::string(kEnableSubmit)};
    }
    WriteFrameAnswer("新建内容", error_, message_, before, after);
}

// Checks the right and the content before Parse, so the body is not parsed for an edit that cannot
// happen.
void IContent::SaveModify() {
    std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_CONTENT");
    Reader().SetAllow(Setting("AllowAttach"));
    const int32_t id = shared::RequestLong(Reader().QueryString("SeqId", 936));
    if (!HasRight("ModifyContent")) {
        message_ = "您没有编辑内容的权限";
    } else if (id == 0 || !row->Exec("SeqId,StapleId,Intime", "SeqId=" + std::to_string(id))) {
        message_ = "找不到您要编辑的内容";
    } else if (Reader().Parse(kModifyLimit) != markup::IIO::kParsed) {
        message_ = "超过最大数据请求长度：" + std::to_string(kModifyLimit);
    } else {
        // The query loaded only SeqId, StapleId and Intime; the posted fields are added to that
        // same row, which then feeds the update.
        for (std::string_view field : kModifyFields)
            row->SetItem(field, Variant(Reader().Form(field, 936)));
        if (ToStr(row->Item("Title")).empty()) {
            message_ = "请输入内容标题";
        } else if (ToLng(row->Item("Category")) == 1 && ToStr(row->Item("Content")).empty()) {
            message_ = "请将连接地址填在内容文本中";
        } else if (Attach(*row)) {
            const runtime::ITable& r = *row;
            // Matter is written on each edit with what Attach decided, so choosing the upload
            // source without a file removes the attachment.
            shared::ExecuteSQL(
                "UPDATE ZAVIO_CONTENT SET Category=" + Number(r, "Category") +
                ",Title=" + Text(r, "Title") + ",Content=" + Text(r, "Content") +
                ",Length=" + Number(r, "Length") + ",Place=" + Number(r, "Place") +
                ",Download=" + Number(r, "Download") + ",Templet=" + Text(r, "Templet") +
                ",Commend=" + Number(r, "Commend") + ",Hot=" + Number(r, "Hot") +
                ",IsWML=" + Number(r, "IsWML") + ",Price=" + Text(r, "Price") +
                ",Matter=" + Number(r, "Matter") + " WHERE SeqId=" + std::to_string(id));
            shared::ClearCache("index", 0, 0, 0);
            shared::ClearCache("staple", ToLng(r.Item("StapleId")), 0, 0);
            // The content's own page is cleared by section and time as well as id, which is why
            // those columns were loaded. A new content has no such page yet, so SaveAdd leaves
            // this step out.
            shared::ClearCache("content", id, ToLng(r.Item("StapleId")), ToLng(r.Item("Intime")));
            error_ = false;
            message_ = "内容编辑成功";
        }
    }
    std::vector<std::string> before;
    if (!error_) {
        before.push_back(
            "    prt.Simulator.open(\"content.asp?StapleId=" + Number(*row, "StapleId") +
            "&ContentId=" + std::to_string(id) + "&Intime=" + Number(*row, "Intime") + "\");");
    }
    // The button is enabled again after success as well as failure, and the form keeps its values,
    // so editing can go on in the same window.
    WriteFrameAnswer("编辑内容", error_, message_, before,
                     {FrameFormLine("frmMain"), std::string(kEnableSubmit)});
}

}  // namespace zv::admin

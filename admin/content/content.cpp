// IContent: the dispatch and the batch actions of the content list.
#include "content/content.hpp"

#include <set>

#include "content/matter_row.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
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

// Routes the GET and POST requests of the content list to member functions and carries out the
// batch actions on posted ids. Each batch action checks a right first, then loads the row of each
// id, changes or deletes it by SQL, and clears cached pages with the values loaded beforehand. An
// id without a row is passed over and the answer is still "OK". The index cache is cleared once
// per action, not once per id. Deleting can also take along the attached matter and the matter
// named in the body, both its files and its database row.
std::string Posted(std::string_view name) { return shared::Req().Form().Get(name); }

// The posted ids, each converted as a request number (0 for one that is not a number).
std::vector<int32_t> PostedIds(std::string_view name) {
    // An empty field gives no ids, but an empty part between commas still gives an entry: "12,,7"
    // yields three. Duplicates are kept.
    std::vector<int32_t> ids;
    const std::string list = Posted(name);
    if (list.empty()) return ids;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // For the last part comma is npos; the length is then far too large and substr stops at
        // the end of the text.
        ids.push_back(shared::RequestLong(list.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ids;
}

// The front pages that show a content: its own pages, its section's lists and the home page.
void ClearContentPages(const runtime::ITable& content) {
    // The row must have been loaded with SeqId, StapleId and Intime, so the column list of each
    // LoadContent call names all three.
    const int32_t staple = ToLng(content.Item("StapleId"));
    shared::ClearCache("content", ToLng(content.Item("SeqId")), staple,
                       ToLng(content.Item("Intime")));
    shared::ClearCache("staple", staple, 0, 0);
}

// Returns null for id 0 without querying, and also when Exec finds no row; the callers skip such
// ids.
std::shared_ptr<runtime::ITable> LoadContent(int32_t id, std::string_view columns) {
    std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_CONTENT");
    if (id == 0 || !row->Exec(columns, "SeqId=" + std::to_string(id))) return nullptr;
    return row;
}

}  // namespace

IContent::IContent() : IConsole("IContent", "内容管理") {}

void IContent::DispatchGet() {
    static constexpr HandleRow<IContent> kRows[] = {
        {"list", &IContent::ShowList, true},
        {"modify", &IContent::ShowModifyForm, false},
        {"matter", &IContent::ShowMatterPicker, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IContent::DispatchPost() {
    static constexpr HandleRow<IContent> kRows[] = {
        {"add", &IContent::SaveAdd, true},         {"change", &IContent::ChangeSelected, false},
        {"move", &IContent::MoveSelected, false},  {"remove", &IContent::RemoveSelected, false},
        {"modify", &IContent::SaveModify, true},   {"examine", &IContent::ExamineSelected, false},
        {"preview", &IContent::ShowPreview, true},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

void IContent::ChangeSelected() {
    if (!HasRight("ModifyContent")) return WriteTextReply("您没有编辑内容的权限");
    // Type 0 hides and any other number restores: 0 writes Hidden=1, 1 writes Hidden=0.
    const bool hide = shared::RequestLong(Posted("Type")) == 0;
    const std::vector<int32_t> ids = PostedIds("SeqId");
    if (ids.empty())
        return WriteTextReply(std::string("请指定您要") + (hide ? "隐藏" : "恢复") + "的栏目");
    for (int32_t id : ids) {
        const auto row = LoadContent(id, "SeqId,StapleId,Intime");
        if (!row) continue;
        shared::ExecuteSQL(std::string("UPDATE ZAVIO_CONTENT SET Hidden=") + (hide ? "1" : "0") +
                           " WHERE SeqId=" + std::to_string(id));
        ClearContentPages(*row);
    }
    shared::ClearCache("index", 0, 0, 0);
    WriteTextReply("OK");
}

void IContent::MoveSelected() {
    if (!HasRight("ModifyContent")) return WriteTextReply("您没有编辑内容的权限");
    const std::vector<int32_t> ids = PostedIds("Content");
    const std::shared_ptr<runtime::ITable> target =
        shared::GetStaple(Variant(shared::RequestLong(Posted("Staple"))), 0, 0);
    const int32_t target_id = ToLng(target->Item("SeqId"));
    // An id of 0 means no usable target section, so nothing has been changed yet when this answer
    // goes out.
    if (target_id == 0) return WriteTextReply("请选择您要移动的目标栏目");
    if (ToLng(target->Item("Category")) != 0) return WriteTextReply("不能将内容移动到非普通栏目下");
    shared::ClearCache("index", 0, 0, 0);
    for (int32_t id : ids) {
        const auto row = LoadContent(id, "SeqId,StapleId,Intime");
        if (!row) continue;
        // The section's title and mark are copied into the content row, so they must change
        // together with StapleId. Both are free text and need QuoteSQL.
        shared::ExecuteSQL("UPDATE ZAVIO_CONTENT SET StapleId=" + std::to_string(target_id) +
                           ",StapleTitle='" + shared::QuoteSQL(ToStr(target->Item("Title"))) +
                           "',Mark='" + shared::QuoteSQL(ToStr(target->Item("Mark"))) +
                           "' WHERE SeqId=" + std::to_string(id));
        // The former section's lists no longer hold it.
        ClearContentPages(*row);
    }
    // ClearContentPages worked from the old StapleId, so the lists of the target section are
    // cleared here, once for the whole batch.
    shared::ClearCache("staple", target_id, 0, 0);
    WriteTextReply("OK");
}

void IContent::RemoveSelected() {
    if (!HasRight("DeleteContent")) return WriteTextReply("您没有删除内容的权限");
    const bool with_matter = shared::RequestLong(Posted("Type")) == 1;
    for (int32_t id : PostedIds("SeqId")) {
        const auto row = LoadContent(id, "SeqId,StapleId,Content,Matter,Intime");
        if (!row) continue;
        if (with_matter) {
            // The attached matter goes first. If a tag in the body names the same mark, the second
            // call finds no row and returns.
            if (ToLng(row->Item("Matter")) != 0) RemoveMatterByMark(ToLng(row->Item("Matter")));
            RemoveReferencedMatter(ToStr(row->Item("Content")));
        }
        shared::ExecuteSQL("DELETE FROM ZAVIO_CONTENT WHERE SeqId=" + std::to_string(id));
        // The values were read before the DELETE, so the page keys are still at hand.
        ClearContentPages(*row);
    }
    shared::ClearCache("index", 0, 0, 0);
    WriteTextReply("OK");
}

void IContent::ExamineSelected() {
    // Approving shows a member's post on the front site, so it takes the right to edit contents.
    if (!HasRight("ModifyContent")) return WriteTextReply("您没有审核内容的权限");
    for (int32_t id : PostedIds("SeqId")) {
        const auto row = LoadContent(id, "SeqId,StapleId,Intime");
        if (!row) continue;
        shared::ExecuteSQL("UPDATE ZAVIO_CONTENT SET Examine=1 WHERE SeqId=" + std::to_string(id));
        ClearContentPages(*row);
    }
    shared::ClearCache("index", 0, 0, 0);
    WriteTextReply("OK");
}

// Deletes the files, then the matter row, then the references in contents. The path is built from
// the row's Category and Intime, so the row has to be read before it goes. An unknown mark changes
// nothing.
void IContent::RemoveMatterByMark(int32_t mark) {
    std::shared_ptr<runtime::ITable> m = Kernel().Table("ZAVIO_MATTER");
    if (!m->Exec("*", "Mark=" + std::to_string(mark))) return;
    // With MatterGroup "1" and a Power().Status() of 0, matter of another group stays untouched,
    // files included.
    if (ToStr(Kernel().Config("MatterGroup")) == "1" && Power().Status() == 0 &&
        ToLng(m->Item("GroupId")) != ToLng(Admin().Item("GroupId")))
        return;
    const int16_t category = shared::ToInt(m->Item("Category"));
    // The common path of the matter's files without suffix or extension: folder, day of Intime,
    // then the mark in hexadecimal.
    const std::string base =
        shared::GetMatterFolder(category) + "/" +
        shared::FormatDate(shared::StampToDate(ToLng(m->Item("Intime"))), "YYYYMMDD") + "/" +
        MarkHex(mark);
    if (category == 1) {
        // The empty suffix stands for the picture stored under the bare mark.
        for (const char* suffix : {"D", "P", "F", ""}) DeleteImageSet(base + suffix);
    } else if (category == 3 || category == 4) {
        DeleteFileSet(base, category == 3 ? "AllowVideo" : "AllowSoft");
        for (const char* suffix : {"P", "F", ""}) DeleteImageSet(base + suffix);
    } else {
        DeleteFileSet(base, "AllowRing");
    }
    shared::ExecuteSQL("DELETE FROM ZAVIO_MATTER WHERE SeqId=" +
                       std::to_string(ToLng(m->Item("SeqId"))));
    // No other content keeps naming an item that is gone.
    shared::ExecuteSQL("UPDATE ZAVIO_CONTENT SET Matter=0 WHERE Matter=" + std::to_string(mark));
}

void IContent::RemoveReferencedMatter(std::string_view text) {
    // A body may name one mark several times; the set lets each be removed once.
    std::set<int32_t> done;
    for (int32_t mark : ReferencedMarks(text)) {
        if (done.insert(mark).second) RemoveMatterByMark(mark);
    }
}

}  // namespace zv::admin

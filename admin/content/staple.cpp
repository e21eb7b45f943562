// IStaple: the dispatch, the operations shared by the writers of rows, and section creation.
#include "content/staple.hpp"

#include <vector>

#include "content/staple_sql.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/picture.hpp"
#include "shell/transaction.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::Variant;
using shared::ToLng;
using shared::ToStr;
using staple_sql::Number;
using staple_sql::Quoted;

namespace {

// Routes requests for the section tree to their handlers and creates new topics and sections. A
// topic is a row whose Follow is 0; a section names its parent there. SaveAdd reads and checks the
// form, then CreateRow inserts the row, stores its pictures under the new id and completes it in
// one transaction, and only after the commit are page caches cleared and the answer told of
// success. The helpers for titles, pictures and caches are shared with the edit window, and
// handlers report through error_ and message_.
constexpr int kMiscColumns = 8;

// The fields of the creation forms, read in this order into the new row.
constexpr std::string_view kAddFields[] = {
    "Title",          "Content",     "Category",   "Mapping",      "List",         "Templet",
    "ContentTemplet", "Trade",       "Remark",     "RemarkType",   "StaplePage",   "ContentPage",
    "StapleAlign",    "StapleCount", "StapleSort", "ContentAlign", "ContentCount", "ContentSort",
    "Publish",        "Examine",     "UserStatus", "UserCent",     "Follow",       "IsMISC",
    "MISC_Visit",     "MISC_Fee",    "MISC_Type",  "MISC_Code",    "MISC_Confirm"};

// The columns a topic never takes from the form: its values are fixed (0 or empty).
constexpr std::string_view kTopicFixed[] = {"Category",  "Mapping",    "List",        "Trade",
                                            "Remark",    "RemarkType", "Publish",     "Examine",
                                            "Follow",    "IsMISC",     "MISC_Visit",  "MISC_Fee",
                                            "MISC_Type", "MISC_Code",  "MISC_Confirm"};

}  // namespace

// The type of the value now in the column picks the empty value, so callers can pass text and
// number columns alike without a table of types.
void IStaple::ResetColumn(runtime::ITable& row, std::string_view column) {
    const Variant now = row.Item(column);
    row.SetItem(column, now.Type() == platform::VarType::kString ? Variant(std::string())
                                                                 : Variant(int32_t{0}));
}

// Call this after the form's fields are in the row, since it judges by the switches just read. Any
// switch value other than 1 counts as off: Remark 0 with RemarkType 1 ends with RemarkType 0.
void IStaple::ClearDependentSettings(runtime::ITable& row) {
    if (ToLng(row.Item("Remark")) != 1) ResetColumn(row, "RemarkType");
    if (ToLng(row.Item("Publish")) != 1) ResetColumn(row, "Examine");
    if (ToLng(row.Item("IsMISC")) != 1) {
        // The five values go together, so a row that is not paid keeps no half-filled set behind
        // for a later switch to 1.
        for (std::string_view column :
             {"MISC_Visit", "MISC_Fee", "MISC_Type", "MISC_Code", "MISC_Confirm"}) {
            ResetColumn(row, column);
        }
    }
}

IStaple::IStaple() : IConsole("IStaple", "栏目管理") {}

// A Handle that matches no row is no error here: the main page answers it, whereas DispatchPost
// replies with the unmatched text.
void IStaple::DispatchGet() {
    static constexpr HandleRow<IStaple> kRows[] = {
        {"modify", &IStaple::ShowModifyForm, false},
        {"tree", &IStaple::ShowTreeData, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

// The flag is true for modify and add, whose handlers read the body through Reader() so that
// uploads come with it; removefile has false and reads the plain form collection.
void IStaple::DispatchPost() {
    static constexpr HandleRow<IStaple> kRows[] = {
        {"change", &IStaple::ChangeSelected, false},
        {"move", &IStaple::MoveSelected, false},
        {"remove", &IStaple::RemoveSelected, false},
        {"modify", &IStaple::SaveModify, true},
        {"removefile", &IStaple::RemoveStapleFile, false},
        {"add", &IStaple::SaveAdd, true},
        {"sort", &IStaple::SaveSort, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// False both for a section and for an id that has no row.
bool IStaple::IsTheme(int32_t id) const {
    return shared::RecordExists(shared::BuildSelect(
        1, "SeqId", "ZAVIO_STAPLE", "SeqId=" + std::to_string(id) + " AND Follow=0", "", ""));
}

// Returns the id of another row with this title under the same parent, or 0 when the title is
// free. Creation passes 0 as except; an edit passes its own id, as otherwise saving an unchanged
// title would clash with itself.
int32_t IStaple::FindSiblingByTitle(std::string_view title, int32_t parent, int32_t except) const {
    const std::string where = "Title='" + shared::QuoteSQL(title) +
                              "' AND Follow=" + std::to_string(parent) + " AND SeqId<>" +
                              std::to_string(except);
    return shared::RequestLong(
        shared::GetFirstValue(shared::BuildSelect(1, "SeqId", "ZAVIO_STAPLE", where, "", "")));
}

// Callers need to test only item: each refusal returns an empty Picture, and a filled one has a
// non-empty extension.
IStaple::Picture IStaple::AcceptedPicture(std::string_view field) {
    const std::shared_ptr<markup::IForm> item = Reader().File(field, 0);
    // A missing upload, one of zero length and a value that is not bytes all count as no picture,
    // so AsBytes below is reached only with bytes to look at.
    if (!item || item->FileSize() <= 0 || item->Value().Type() != platform::VarType::kBytes)
        return {};
    // The reader types a file by its name when its bytes say nothing; a picture must be one.
    std::string ext =
        AllowedPictureExt(item->Value().AsBytes(), ToStr(Kernel().Config("AllowImage")));
    if (ext.empty()) return {};
    return {item, std::move(ext)};
}

// The row must already have its SeqId, because the file name is built from it: field "Icon" of row
// 5 with a png is stored as images/icon5.png. Only the row object is changed here; the caller
// writes the column to the database.
bool IStaple::SaveStapleImage(runtime::ITable& row, std::string_view field) {
    const Picture picture = AcceptedPicture(field);
    if (!picture.item) return false;
    const std::string base = platform::LCase(field) + Number(row.Item("SeqId"));
    // Earlier files of this base go first, so that a png replaced by a jpg does not leave both
    // behind.
    DeleteImageSet(base);
    const std::string path = "images/" + base + "." + picture.ext;
    if (!picture.item->Save(Kernel().MapPath(path))) {
        // The column is emptied before the throw, so the row object does not name a file that was
        // not written.
        row.SetItem(field, Variant(std::string()));
        throw platform::ComError(platform::err::kUnspecified, "图片保存失败：" + path,
                                 "ZVAdmin.IStaple");
    }
    row.SetItem(field, Variant(picture.ext));
    return true;
}

void IStaple::DeleteStoredPicture(const std::string& base, const std::string& ext) {
    // A separator in the extension could lead the path out of images, so such a value is passed
    // over like an empty one.
    if (ext.empty() || ext.find_first_of("/\\") != std::string::npos) return;
    const std::string path = Kernel().MapPath("images/" + base + "." + ext);
    if (!shared::FileExists(path)) return;
    // A file that exists but cannot be removed raises an error, which names the relative path
    // instead of the physical one.
    if (const std::error_code ec = platform::fs::RemoveFile(path)) {
        throw platform::fs::FileError(ec, "images/" + base + "." + ext);
    }
}

// Replaces the whole cached list from the table, so it must run after a change to a paid section
// is committed.
void IStaple::LoadMiscStaples() const {
    platform::db::RecordsetPtr rs = Kernel().Execute(
        "SELECT SeqId,Title,Mark,MISC_Visit,MISC_Fee,MISC_Type,MISC_Code,MISC_Confirm FROM "
        "ZAVIO_STAPLE WHERE IsMISC=1",
        nullptr, platform::db::kOptionUnspecified);
    // No paid section is a list of no rows, which every lookup passes over.
    platform::Array rows =
        rs->Eof() ? platform::Array::WithBounds({kMiscColumns - 1, -1}) : rs->GetRows();
    rs->Close();
    shared::SetAppCache("Zavio.MISC", Variant(std::move(rows)));
}

// A topic clears itself and the index. A section clears itself and its parent, and the index only
// when that parent is a topic: with topic 7, section 12 under it and section 30 under 12, a change
// to 12 reaches the index and a change to 30 does not.
void IStaple::ClearAround(int32_t id, int32_t follow) const {
    shared::ClearCache("staple", id, 0, 0);
    if (follow == 0) {
        shared::ClearCache("index", 0, 0, 0);
        return;
    }
    shared::ClearCache("staple", follow, 0, 0);
    if (IsTheme(follow)) shared::ClearCache("index", 0, 0, 0);
}

// The checks run as one chain, so the first that fails sets the message and nothing after it runs.
// The frame answer is written in every case that does not throw.
void IStaple::SaveAdd() {
    const platform::Collection& query = shared::Req().QueryString();
    const int32_t option = shared::RequestLong(query.Get("Option"));
    std::string kind = "主题";
    std::shared_ptr<runtime::ITable> made;

    // The allowed picture types must be set before Parse reads the body.
    Reader().SetAllow(ToStr(Kernel().Config("AllowImage")));
    // The right is checked before Parse, so a refused request is answered without its body being
    // parsed.
    if (!HasRight("AddStaple")) {
        message_ = "您没有添加主题/栏目的权限";
    } else if (Reader().Parse(kBodyLimit) != markup::IIO::kParsed) {
        message_ = "超过最大数据请求长度：" + std::to_string(kBodyLimit);
    } else {
        const bool topic = shared::RequestLong(query.Get("Type")) == 0;
        kind = topic ? "主题" : "栏目";
        std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_STAPLE");
        for (std::string_view field : kAddFields) {
            row->SetItem(field, Variant(platform::Trim(Reader().Form(field, 936))));
        }
        if (topic) {
            // A topic takes only its own fields, whatever else a form sends.
            for (std::string_view column : kTopicFixed) ResetColumn(*row, column);
        } else {
            ClearDependentSettings(*row);
        }
        // Read only after the resets above, which makes it 0 for a topic.
        const int32_t follow = ToLng(row->Item("Follow"));
        // A section without a Follow gets an empty row as parent, and its SeqId of 0 leads to the
        // same message as a parent that does not exist.
        const std::shared_ptr<runtime::ITable> parent =
            !topic && follow != 0 ? shared::GetStaple(Variant(follow), 0, 0)
                                  : Kernel().Table("ZAVIO_STAPLE");
        const int32_t category = ToLng(row->Item("Category"));
        const std::string title = ToStr(row->Item("Title"));

        if (title.empty()) {
            message_ = "请输入" + kind + "名称";
        } else if (category == 2 && ToLng(row->Item("Mapping")) == 0) {
            message_ = "请指定您要映射的栏目";
        } else if (category == 1 && ToStr(row->Item("Content")).empty()) {
            // This check gives the usual message early; a title taken between here and the insert
            // is caught in CreateRow.
            message_ = "请在栏目说明里输入连接地址";
        } else if (FindSiblingByTitle(title, follow, 0) != 0) {
            message_ = kind + "名称已被占用";
        } else if (!topic && ToLng(parent->Item("SeqId")) == 0) {
            message_ = "请选择所属栏目";
        } else {
            // Only a mapped section (Category 2) keeps its target, so a leftover choice in the
            // form is not stored.
            if (category != 2) row->SetItem("Mapping", Variant(int32_t{0}));
            // A section has passed the parent check, so a parent id of 0 here means a topic. Its
            // group may be chosen when the power status is 1; otherwise the new row takes the
            // group of the logged-in administrator.
            if (ToLng(parent->Item("SeqId")) == 0 && Power().Status() == 1) {
                row->SetItem("GroupId", Variant(shared::RequestLong(Reader().Form("Group", 936))));
            } else {
                row->SetItem("GroupId", Admin().Item("GroupId"));
            }
            CreateRow(*row, kind, *parent, made);
        }
    }

    // Option tells which of the page's numbered forms was sent: Option 1 gives frmMain_1.
    std::vector<std::string> before{FrameFormLine("frmMain_" + std::to_string(option))};
    // The new row is handed to the page's script list so that the tree and the selects can show it
    // without a reload. Texts are script-encoded, as they stand inside string literals.
    if (!error_ && made) {
        const runtime::ITable& n = *made;
        before.push_back(
            "    prt.$staple.push({SeqId:" + Number(n.Item("SeqId")) + ", Title:\"" +
            platform::ScriptStringEncode(ToStr(n.Item("Title"))) +
            "\", List:" + Number(n.Item("List")) + ", Category:" + Number(n.Item("Category")) +
            ", Coop:" + Number(n.Item("Coop")) + ", Follow:" + Number(n.Item("Follow")) +
            ", Hidden:" + Number(n.Item("Hidden")) + ", Mark:'" +
            platform::ScriptStringEncode(ToStr(n.Item("Mark"))) +
            "', Group:" + Number(n.Item("GroupId")) + "});");
        before.emplace_back("    prt.tree.reset();");
        before.emplace_back("    prt.initStaple();");
    }
    WriteFrameAnswer("新建" + kind, error_, message_, before, {std::string(kEnableSubmit)});
}

// The order is forced by the id: the insert creates it, reading the row back reveals it, and only
// then can the pictures and the Mark be named. Nothing is committed until all of these are in
// place, and made is set only after the commit.
void IStaple::CreateRow(runtime::ITable& row, std::string_view kind, const runtime::ITable& parent,
                        std::shared_ptr<runtime::ITable>& made) {
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    const std::string stamp = std::to_string(now);
    const std::string title = ToStr(row.Item("Title"));
    const int32_t follow = ToLng(row.Item("Follow"));
    // Icon and Logo start empty and Mark is left out, since all three depend on the new id. The
    // seven zeros after UserCent fill Coop to TodayTime; a column added there must shift both
    // lists alike.
    const std::string sql =
        "INSERT INTO ZAVIO_STAPLE "
        "(Title,Content,Category,Mapping,List,Icon,Logo,Templet,ContentTemplet,Trade,Remark,"
        "RemarkType,StaplePage,ContentPage,StapleAlign,StapleCount,StapleSort,ContentAlign,"
        "ContentCount,ContentSort,"
        "Publish,Examine,UserStatus,UserCent,Coop,ContentTotal,Serial,Hit,Hidden,TodayTotal,"
        "TodayTime,Follow,GroupId,"
        "Intime,Outime,IsMISC,MISC_Visit,MISC_Fee,MISC_Type,MISC_Code,MISC_Confirm) VALUES (" +
        Quoted(row.Item("Title")) + "," + Quoted(row.Item("Content")) + "," +
        Number(row.Item("Category")) + "," + Number(row.Item("Mapping")) + "," +
        Number(row.Item("List")) + ",'',''," + Quoted(row.Item("Templet")) + "," +
        Quoted(row.Item("ContentTemplet")) + "," + Number(row.Item("Trade")) + "," +
        Number(row.Item("Remark")) + "," + Number(row.Item("RemarkType")) + "," +
        Number(row.Item("StaplePage")) + "," + Number(row.Item("ContentPage")) + "," +
        Number(row.Item("StapleAlign")) + "," + Number(row.Item("StapleCount")) + "," +
        Number(row.Item("StapleSort")) + "," + Number(row.Item("ContentAlign")) + "," +
        Number(row.Item("ContentCount")) + "," + Number(row.Item("ContentSort")) + "," +
        Number(row.Item("Publish")) + "," + Number(row.Item("Examine")) + "," +
        Number(row.Item("UserStatus")) + "," + Number(row.Item("UserCent")) + ",0,0,0,0,0,0,0," +
        std::to_string(follow) + "," + Number(row.Item("GroupId")) + "," + stamp + "," + stamp +
        "," + Number(row.Item("IsMISC")) + "," + Quoted(row.Item("MISC_Visit")) + "," +
        Quoted(row.Item("MISC_Fee")) + "," + Number(row.Item("MISC_Type")) + "," +
        Quoted(row.Item("MISC_Code")) + "," + Number(row.Item("MISC_Confirm")) + ")";

    std::shared_ptr<runtime::ITable> n = Kernel().Table("ZAVIO_STAPLE");
    bool pictures = false;
    try {
        Transaction transaction;
        try {
            shared::ExecuteSQL(sql);
        } catch (const platform::db::DbError& e) {
            // The unique index on the title under its parent settles two creations at once.
            if (!IsUniqueViolation(e)) throw;
            // Returns without a commit and with made still empty, so SaveAdd reports the message
            // and adds nothing to the tree.
            message_ = std::string(kind) + "名称已被占用";
            return;
        }
        // Title and Follow are enough to find the new row, because the unique index allows one
        // such pair.
        if (!n->Exec("*", "Title='" + shared::QuoteSQL(title) +
                              "' AND Follow=" + std::to_string(follow))) {
            throw platform::ComError(platform::err::kUnspecified, "新建的栏目找不到了",
                                     "ZVAdmin.IStaple");
        }
        // Set before the first save, so that a failure between the two pictures still removes the
        // one already written.
        pictures = true;
        SaveStapleImage(*n, "Logo");
        SaveStapleImage(*n, "Icon");
        const std::string id = Number(n->Item("SeqId"));
        // The Mark is the path of ids from the topic down: topic 7 has "7", and section 12 under
        // it has "7_12".
        n->SetItem("Mark", Variant(follow == 0 ? id : ToStr(parent.Item("Mark")) + "_" + id));
        shared::ExecuteSQL("UPDATE ZAVIO_STAPLE SET Mark=" + Quoted(n->Item("Mark")) +
                           ",Icon=" + Quoted(n->Item("Icon")) + ",Logo=" + Quoted(n->Item("Logo")) +
                           " WHERE SeqId=" + id);
        transaction.Commit();
    } catch (...) {
        // A row that was not made keeps no pictures.
        if (pictures) {
            // Files are outside the transaction, so they are removed by hand. A failure while
            // doing so is swallowed to let the original error reach the caller.
            const std::string id = Number(n->Item("SeqId"));
            try {
                DeleteImageSet("logo" + id);
                DeleteImageSet("icon" + id);
            } catch (const std::exception&) {
            }
        }
        throw;
    }

    error_ = false;
    message_ = std::string(kind) + "新建成功";
    made = n;
    // The caches go only now, after the commit, so that a page built in between cannot be cached
    // without the new row.
    if (follow == 0) {
        shared::ClearCache("index", 0, 0, 0);
    } else {
        shared::ClearCache("staple", follow, 0, 0);
        if (IsTheme(follow)) shared::ClearCache("index", 0, 0, 0);
    }
    // A new row that is not paid cannot alter the list of paid sections, so it is left alone.
    if (ToLng(n->Item("IsMISC")) == 1) LoadMiscStaples();
}

}  // namespace zv::admin

// IStaple's tree actions (hide and restore, move, remove, custom order) and the tree's data.
#include <cstdio>
#include <string>
#include <vector>

#include "content/staple.hpp"
#include "content/staple_sql.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/transaction.hpp"
#include "shell/writers.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::Variant;
using shared::ToLng;
using shared::ToStr;

namespace {

// Carries out the section manager's tree actions and writes the tree as JSON. Each action that
// changes rows checks a right, reads ids from the posted form, updates the database and then
// clears the cached pages concerned. Move, remove and sort work inside a transaction and touch the
// caches only after its Commit. A move sets the section's own Mark first, then those of the
// sections below it, then those of the contents, as each step reads what the one before wrote.
constexpr std::string_view kNoModifyRight = "您没有编辑栏目/主题的权限";
constexpr std::string_view kNoDeleteRight = "您没有删除主题/栏目的权限";

// The ids of a posted list: the text split at ",", each element a number (0 when it is none).
std::vector<int32_t> SplitIds(std::string_view text) {
    std::vector<int32_t> ids;
    // Empty text must give an empty list, as the callers test for that; the loop below would give
    // one element even for it. A text of 5,,7 gives three elements.
    if (text.empty()) return ids;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        ids.push_back(shared::RequestLong(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return ids;
}

std::string Posted(std::string_view name) { return shared::Req().Form().Get(name); }

void Run(const std::string& sql) { shared::ExecuteSQL(sql); }

// Runs the statement and gives the number of rows it changed.
int64_t RunCounted(const std::string& sql) {
    Variant affected;
    Kernel().Execute(sql, &affected, platform::db::kCmdText | platform::db::kExecuteNoRecords);
    // A count that was never filled in is taken as no change, which ends the passes of
    // RebuildMarks.
    return affected.IsEmpty() ? 0 : static_cast<int64_t>(shared::ToDouble(affected));
}

// Section Marks made right from their parents' down to the deepest level: passes run until one
// changes nothing. A parent chain that loops would never settle; it is reported instead.
void RebuildMarks() {
    const int64_t rows =
        shared::RequestLong(shared::GetFirstValue("SELECT COUNT(*) FROM ZAVIO_STAPLE"));
    const std::string pass = staple_sql::RebuildMarksStatement(DataType());
    // Each pass settles at least one more level, and a tree of n rows has at most n levels. With 3
    // rows the loop allows four passes, the last of which only has to find nothing left to change.
    // In a loop of parents the Marks grow with every pass, so the count never reaches zero.
    for (int64_t n = 0; n <= rows; ++n) {
        if (RunCounted(pass) == 0) return;
    }
    // The error leaves MoveSelected before its Commit.
    throw platform::ComError(platform::err::kUnspecified,
                             "栏目的上下级关系有循环，无法重建栏目路径", "ZVAdmin.IStaple");
}

// A text as a JSON string.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char byte : text) {
        // Bytes of multi-byte UTF-8 characters are negative where char is signed and would pass
        // the test for control characters below; as unsigned values they are copied unchanged.
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// What the clean-up after the Commit needs of a section whose row no longer exists by then.
struct RemovedSection {
    int32_t id;
    std::string icon;
    std::string logo;
};

// The three values that ClearCache takes for the page of a content, read before its row is
// deleted.
struct RemovedContent {
    int32_t id;
    int32_t staple_id;
    int32_t intime;
};

}  // namespace

void IStaple::ChangeSelected() {
    if (!HasRight("ModifyStaple")) return WriteTextReply(kNoModifyRight);
    const std::vector<int32_t> ids = SplitIds(Posted("SeqId"));
    const bool hide = shared::RequestLong(Posted("Type")) == 0;
    if (ids.empty())
        return WriteTextReply(std::string("请指定您要") + (hide ? "隐藏" : "恢复") + "的栏目");
    for (const int32_t id : ids) {
        const std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_STAPLE");
        if (!row->Exec("*", "SeqId=" + std::to_string(id))) continue;
        // Only the section itself is updated; the sections below it keep their own Hidden value.
        Run(std::string("UPDATE ZAVIO_STAPLE SET Hidden=") + (hide ? "1" : "0") +
            " WHERE SeqId=" + std::to_string(id));
        ClearAround(id, ToLng(row->Item("Follow")));
    }
    WriteTextReply("OK");
}

void IStaple::MoveSelected() {
    if (!HasRight("ModifyStaple")) return WriteTextReply(kNoModifyRight);
    const std::vector<int32_t> sources = SplitIds(Posted("Source"));
    // The text x stands for the top level. The target pointer then stays null, so each use of it
    // below depends on top being false.
    const bool top = Posted("Target") == "x";
    std::shared_ptr<runtime::ITable> target;
    if (!top) {
        target = shared::GetStaple(Variant(shared::RequestLong(Posted("Target"))), 0, 0);
        // A section under a parent that is not there would fall out of the tree.
        if (ToLng(target->Item("SeqId")) == 0) return WriteTextReply("找不到您要移动到的目标栏目");
    }
    const int32_t target_id = top ? 0 : ToLng(target->Item("SeqId"));
    const std::string target_mark = top ? std::string() : ToStr(target->Item("Mark"));

    // A section under itself or under its own subtree would leave the tree: nothing is moved then.
    if (!top) {
        // All sources are checked before the first one is moved, so one bad id stops the whole
        // list. With target Mark 3_7_12, source Mark 3_7 is refused because the target begins with
        // 3_7_, while source Mark 3_1 passes.
        for (const int32_t id : sources) {
            const std::shared_ptr<runtime::ITable> s = shared::GetStaple(Variant(id), 0, 0);
            if (ToLng(s->Item("SeqId")) == 0) continue;
            const std::string mark = ToStr(s->Item("Mark"));
            if (id == target_id || target_mark == mark || target_mark.rfind(mark + "_", 0) == 0) {
                return WriteTextReply("不能将栏目移动到它自己或它的下级栏目之下");
            }
        }
    }

    // Keeps the parent a section had before the move, whose cached pages still show it.
    struct Moved {
        int32_t id;
        int32_t old_parent;
    };
    std::vector<Moved> moved;
    {
        Transaction transaction;
        for (const int32_t id : sources) {
            // Looked up again in each round: an earlier source may have been an ancestor of this
            // section, and its move has then changed this Mark as well.
            const std::shared_ptr<runtime::ITable> s = shared::GetStaple(Variant(id), 0, 0);
            if (ToLng(s->Item("SeqId")) == 0) continue;
            const std::string old_mark = ToStr(s->Item("Mark"));
            const std::string number = std::to_string(id);
            // Section 12 under target Mark 3_7 becomes 3_7_12, and at the top level just 12.
            std::string mark = top ? number : target_mark + '_';
            if (!top) mark += number;
            try {
                Run("UPDATE ZAVIO_STAPLE SET Mark='" + shared::QuoteSQL(mark) +
                    "',Follow=" + std::to_string(target_id) + " WHERE SeqId=" + number);
            } catch (const platform::db::DbError& e) {
                // Only a clash with a unique index becomes a reply; other database errors go on to
                // the caller. The return skips the Commit, so the sources moved earlier in the
                // list are not committed either.
                if (!IsUniqueViolation(e)) throw;
                return WriteTextReply("目标位置已有同名的栏目：" + ToStr(s->Item("Title")));
            }
            // Has to run between the update above and the copy below: it carries the new path down
            // to the lower sections, and the contents then take their Marks from those.
            RebuildMarks();
            // An empty old Mark would make the condition match contents that have no Mark at all,
            // wherever they belong.
            if (!old_mark.empty()) Run(staple_sql::ContentMarksStatement(DataType(), old_mark));
            // The row was read before the update, so its Follow is still the old parent.
            moved.push_back({id, ToLng(s->Item("Follow"))});
        }
        transaction.Commit();
    }

    // Cleared only after the Commit, since a page built again before it could still show the old
    // tree.
    for (const Moved& m : moved) ClearAround(m.id, m.old_parent);
    if (top) {
        shared::ClearCache("index", 0, 0, 0);
    } else {
        ClearAround(target_id, ToLng(target->Item("Follow")));
    }
    LoadMiscStaples();
    WriteTextReply("OK");
}

void IStaple::RemoveSelected() {
    if (!HasRight("DeleteStaple")) return WriteTextReply(kNoDeleteRight);
    const std::vector<int32_t> ids = SplitIds(Posted("SeqId"));
    if (ids.empty()) return WriteTextReply("请指定您要删除的栏目");

    // One entry for each listed section that was found. The sections below it get none, because
    // their parents are removed with them.
    struct Removed {
        int32_t id;
        int32_t parent;
        bool parent_is_theme;
    };
    std::vector<Removed> listed;
    std::vector<RemovedSection> sections;
    std::vector<RemovedContent> contents;
    {
        Transaction transaction;
        for (const int32_t id : ids) {
            const std::shared_ptr<runtime::ITable> s = shared::GetStaple(Variant(id), 0, 0);
            const std::string mark = ToStr(s->Item("Mark"));
            // Nothing of that id, or a section an earlier id of the list has taken with it.
            if (mark.empty()) continue;
            // The same condition selects and deletes, so the rows collected for the clean-up are
            // the rows that go. It is built from the Mark read above and does not need the
            // section's row to exist.
            const std::string subtree = staple_sql::SubtreeCondition(DataType(), mark);
            platform::db::RecordsetPtr rs =
                Kernel().Execute("SELECT SeqId,Icon,Logo FROM ZAVIO_STAPLE WHERE " + subtree);
            for (; !rs->Eof(); rs->MoveNext()) {
                sections.push_back({ToLng(rs->Field(0)), ToStr(rs->Field(1)), ToStr(rs->Field(2))});
            }
            rs->Close();
            rs = Kernel().Execute("SELECT SeqId,StapleId,Intime FROM ZAVIO_CONTENT WHERE " +
                                  subtree);
            for (; !rs->Eof(); rs->MoveNext()) {
                contents.push_back({ToLng(rs->Field(0)), ToLng(rs->Field(1)), ToLng(rs->Field(2))});
            }
            rs->Close();
            const int32_t parent = ToLng(s->Item("Follow"));
            // The parent is asked about now because a later id in the list may remove it too;
            // after the Commit the question could no longer be answered.
            listed.push_back({ToLng(s->Item("SeqId")), parent, parent != 0 && IsTheme(parent)});
            Run("DELETE FROM ZAVIO_CONTENT WHERE " + subtree);
            Run("DELETE FROM ZAVIO_STAPLE WHERE " + subtree);
        }
        transaction.Commit();
    }

    // What belonged to the removed rows goes once they are gone for good.
    for (const RemovedSection& section : sections) {
        const std::string id = std::to_string(section.id);
        DeleteImageSet("logo" + id);
        DeleteImageSet("icon" + id);
        // A picture stored under an extension that the setting no longer lists, or in capitals.
        DeleteStoredPicture("logo" + id, section.logo);
        DeleteStoredPicture("icon" + id, section.icon);
        shared::ClearCache("staple", section.id, 0, 0);
    }
    for (const RemovedContent& c : contents)
        shared::ClearCache("content", c.id, c.staple_id, c.intime);
    for (const Removed& r : listed) {
        // The home page shows top-level sections and the children of topics, so it is cleared when
        // the removed section was either.
        if (r.parent == 0 || r.parent_is_theme) shared::ClearCache("index", 0, 0, 0);
        if (r.parent != 0) shared::ClearCache("staple", r.parent, 0, 0);
    }
    LoadMiscStaples();
    WriteTextReply("OK");
}

void IStaple::SaveSort() {
    if (!HasRight("ModifyStaple")) return WriteTextReply(kNoModifyRight);
    const int32_t parent = shared::RequestLong(Posted("SeqId"));
    const std::vector<int32_t> list = SplitIds(Posted("List"));
    const std::string follow = std::to_string(parent);
    {
        Transaction transaction;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The position in the posted list becomes the Serial: 7,3,9 gives section 7 the value
            // 0, section 3 the value 1 and section 9 the value 2. The test on Follow leaves alone
            // any id that is not a child of this parent.
            Run("UPDATE ZAVIO_STAPLE SET Serial=" + std::to_string(i) +
                " WHERE SeqId=" + std::to_string(list[i]) + " AND Follow=" + follow);
        }
        // Set in the same transaction as the Serials, so that the parent's sort setting and the
        // order of its children are stored together.
        Run("UPDATE ZAVIO_STAPLE SET StapleSort=3 WHERE SeqId=" + follow);
        transaction.Commit();
    }
    if (parent == 0) {
        shared::ClearCache("index", 0, 0, 0);
    } else {
        shared::ClearCache("staple", parent, 0, 0);
        // The home page lists the children of every topic in the topic's order.
        if (IsTheme(parent)) shared::ClearCache("index", 0, 0, 0);
    }
    WriteTextReply("OK");
}

void IStaple::ShowTreeData() {
    platform::Response& response = shared::Resp();
    response.SetCharset("utf-8");
    response.SetContentType("application/json");
    // The rows form a flat list in which siblings stand together in their order. A section may
    // come before its parent, for instance after a move under a section with a higher Follow, so a
    // reader must link the nodes by Follow and not by position.
    platform::db::RecordsetPtr rs = Kernel().Execute(
        "SELECT SeqId,Title,List,Category,Coop,Follow,Hidden,Mark,GroupId,Serial,StapleSort,Hit "
        "FROM ZAVIO_STAPLE "
        "ORDER BY Follow,Serial,SeqId");
    std::string out = "[";
    // The separator goes in front of every row but the first, so an empty table gives a plain pair
    // of brackets.
    for (bool first = true; !rs->Eof(); rs->MoveNext(), first = false) {
        if (!first) out += ",\r\n";
        // The index is the column's place in the SELECT above; a column inserted there shifts all
        // the later ones. Each such value goes through ToLng, so it is written as a bare integer.
        auto number = [&](int i) { return std::to_string(ToLng(rs->Field(i))); };
        out += "{\"SeqId\":" + number(0) + ",\"Title\":" + JsonString(ToStr(rs->Field(1))) +
               ",\"List\":" + number(2) + ",\"Category\":" + number(3) + ",\"Coop\":" + number(4) +
               ",\"Follow\":" + number(5) + ",\"Hidden\":" + number(6) +
               ",\"Mark\":" + JsonString(ToStr(rs->Field(7))) + ",\"Group\":" + number(8) +
               ",\"Serial\":" + number(9) + ",\"Sort\":" + number(10) + ",\"Hit\":" + number(11) +
               "}";
    }
    rs->Close();
    shared::Echo(Variant(out + "]"));
}

}  // namespace zv::admin

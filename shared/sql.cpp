// SQL helpers and the SELECT builder.
#include "zv/shared/sql.hpp"

#include <algorithm>

#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::shared {

using platform::Replace;
namespace db = platform::db;

// For statements whose result is not read: the no-records option asks for no recordset back.
void ExecuteSQL(std::string_view sql) {
    Kernel().Execute(sql, nullptr, db::kCmdText | db::kExecuteNoRecords);
}

// Fills $(name) marks in one pass from left to right. An inserted value is not scanned again, so
// with x given as "$(y)", the text "a=$(x)" becomes "a=$(y)" even when y has a value too.
std::string FillTemplate(std::string_view text,
                         std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find("$(", pos);
        if (start == std::string_view::npos) break;
        const std::size_t end = text.find(')', start);
        // An opening "$(" without its ")" ends the search; the rest is copied unchanged after the
        // loop.
        if (end == std::string_view::npos) break;
        const std::string_view name = text.substr(start + 2, end - start - 2);
        out.append(text.substr(pos, start - pos));
        // Names must match exactly, case included, and the first pair wins if a name is given
        // twice.
        const auto* found = std::find_if(values.begin(), values.end(),
                                         [&](const auto& v) { return v.first == name; });
        if (found != values.end()) {
            out += found->second;
        } else {
            // A mark with no value given stays in the output, brackets and all.
            out.append(text.substr(start, end + 1 - start));
        }
        pos = end + 1;
    }
    // When the text ends with a mark, pos equals its size and this appends nothing.
    out.append(text.substr(std::min(pos, text.size())));
    return out;
}

// Doubles the quotes inside a value, so O'Neil becomes O''Neil. The enclosing quotes are left to
// the caller, as GetStaple shows.
std::string QuoteSQL(std::string_view text) { return Replace(text, "'", "''"); }

bool RecordExists(std::string_view sql) {
    db::RecordsetPtr rs = Kernel().Execute(sql, nullptr, db::kOptionUnspecified);
    const bool found = !rs->Eof();
    rs->Close();
    return found;
}

// Reads the first column of the first row. No row and a Null both come back as "", so callers
// cannot tell them apart; RecordExists answers the first question.
std::string GetFirstValue(std::string_view sql) {
    db::RecordsetPtr rs = Kernel().Execute(sql, nullptr, db::kOptionUnspecified);
    std::string value;
    if (!rs->Eof()) value = ToStr(rs->Field(0));
    rs->Close();
    return value;
}

// The clauses come without their keywords, go in as they stand and are left out when empty, so
// values in them must be quoted beforehand. For (1, "*", "T", "A=1", "", "") types 0 and 1 give
// "SELECT TOP 1 * FROM T WHERE A=1", and type 3 gives "SELECT * FROM T WHERE A=1 LIMIT 1".
std::string BuildSelect(int16_t count, std::string_view column, std::string_view table,
                        std::string_view where, std::string_view group, std::string_view order) {
    // Built by appending in order, so that a placeholder's name inside a value (a title in the
    // condition, say) stays text.
    const int data_type = KernelEnv().data_type;
    // An unknown type gives an empty statement. This check also means that the default branch
    // below stands for 3 alone.
    if (data_type < 0 || data_type > 3) return {};
    const std::string limit = std::to_string(count);
    std::string sql;
    // The column list counts twice because type 2 writes it twice. The sum is an estimate to save
    // reallocations, not a limit.
    sql.reserve(48 + 2 * column.size() + table.size() + where.size() + group.size() + order.size());
    const auto from = [&] {
        sql.append(" FROM ").append(table);
        if (!where.empty()) sql.append(" WHERE ").append(where);
        if (!group.empty()) sql.append(" GROUP BY ").append(group);
        if (!order.empty()) sql.append(" ORDER BY ").append(order);
    };
    switch (data_type) {
        case 0:
        case 1:
            sql.append("SELECT TOP ").append(limit).append(" ").append(column);
            from();
            break;
        case 2:
            // ROWNUM is assigned before a sort in the same SELECT, so the ordering sits in the
            // inner query and the limit outside; otherwise arbitrary rows would be kept and then
            // sorted.
            sql.append("SELECT ").append(column).append(" FROM (SELECT ").append(column);
            from();
            sql.append(") WHERE ROWNUM<=").append(limit);
            break;
        default:
            sql.append("SELECT ").append(column);
            from();
            sql.append(" LIMIT ").append(limit);
            break;
    }
    return sql;
}

// Mode 1 looks for a title under the given follow. Other modes ignore follow and pass the key
// through ToLng, so a key that is no number searches for SeqId=0.
std::shared_ptr<runtime::ITable> GetStaple(const platform::Variant& key, int32_t follow,
                                           int16_t mode) {
    std::string where;
    if (mode == 1) {
        where = "Title='" + QuoteSQL(ToStr(key)) + "' AND Follow=" + std::to_string(follow);
    } else {
        // Any other mode is read as by id: the ids are the only other lookup the callers make.
        where = "SeqId=" + std::to_string(ToLng(key));
    }
    runtime::IRuntime& kernel = Kernel();
    db::RecordsetPtr rs = kernel.Execute(BuildSelect(1, "*", "ZAVIO_STAPLE", where, "", ""),
                                         nullptr, db::kOptionUnspecified);
    std::shared_ptr<runtime::ITable> row = kernel.Table("ZAVIO_STAPLE");
    // With no match the table object is returned without a source. The recordset is handed over
    // while still open, so this must stay before Close.
    if (!rs->Eof()) row->SetSource(*rs);
    rs->Close();
    return row;
}

// Levels are matched exactly, not as ranges: 10 gives an empty name.
std::string GetUserGroupName(int32_t level) {
    switch (level) {
        case 0:
            return "所有用户";
        case 9:
            return "屏蔽用户";
        case 99:
            return "删除用户";
        case 999:
            return "访问用户";
        case 9999:
            return "注册用户";
        case 99999:
            return "VIP 用户";
        default:
            return {};
    }
}

// Reads the type from the application cache, while BuildSelect takes it from KernelEnv. A value
// that is not numeric comes out as 0.
int16_t GetDataType() { return ToInt(GetAppCache("Zavio.DataType")); }

}  // namespace zv::shared

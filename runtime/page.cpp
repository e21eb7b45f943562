// IPage: paged queries by recordset paging (dialect 0), TOP with a key range (1), ROWNUM (2)
// and LIMIT (3).
#include "zv/runtime/page.hpp"

#include <utility>

#include "database_internal.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/database.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::runtime {

using platform::Replace;
using platform::Variant;
namespace db = platform::db;

// Turns a table, its columns, a filter and a sort into one page of rows, with the page number read
// from the request. The setters prepare the parts, and Exec does the work, branching on
// data_type_. Dialect 0 opens the full list and lets the recordset find the page, while 1 to 3
// count the rows, let ComputePageWindow fit the wanted page to that count and run the SQL of
// PageStatement. Exec also corrects page_num_ and fills total_page_, so both describe the shown
// page only after it has run.
PageWindow ComputePageWindow(int32_t total_row, int16_t page_size, int32_t page_num) noexcept {
    PageWindow w;
    if (page_size <= 0) page_size = 10;
    const int64_t rows = total_row;
    const int64_t size = page_size;
    int64_t pages = rows / size + (rows % size != 0 ? 1 : 0);
    if (pages == 0) pages = 1;
    int64_t page = page_num;
    if (page > pages) page = pages;
    // In 64 bits: a page number from a request times the page size may pass 32 bits.
    if (size * page < rows) {
        w.size = size;
        w.offset = (page - 1) * size;
    } else {
        // The last page holds what is left: 95 rows, size 10 and page 10 give size 5 and offset
        // 90. When the rows fill it, as 90 rows do on page 9, the remainder is 0 and the full size
        // is kept.
        w.size = rows % size == 0 ? size : rows % size;
        w.offset = rows - w.size;
    }
    // No rows give size 10 and offset -10 above, and a page below 1 also lands under 0; both then
    // start at the first row.
    if (w.offset < 0) w.offset = 0;
    w.total_page = static_cast<int32_t>(pages);
    w.page_num = static_cast<int32_t>(page);
    return w;
}

namespace {

// Whether an item of the ORDER BY list sorts by the column (its first word, any letter case).
bool SortsBy(std::string_view order, std::string_view column) {
    std::size_t start = 0;
    while (start <= order.size()) {
        const std::size_t comma = order.find(',', start);
        const std::string item = platform::Trim(order.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (platform::IEquals(item.substr(0, item.find(' ')), column)) return true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return false;
}

}  // namespace

IPage::IPage() = default;
IPage::~IPage() = default;

// Reads the request at once, so the host must already be taken. Zero and negative numbers lead to
// page 1; a number past the end is cut later, by Exec.
void IPage::SetPageName(std::string_view name) {
    page_name_ = name;
    const std::string text = shared::Req().QueryString().Get(name);
    int32_t page = 1;
    try {
        page = shared::ToLng(Variant(text));
    } catch (const platform::ComError&) {
        page = 1;  // a number beyond 32 bits asks for no page that exists: the first is shown
    }
    page_num_ = page <= 0 ? 1 : page;
}

// Dialect 0 hands this size to the recordset without passing ComputePageWindow and its own
// fallback, so it has to be positive here.
void IPage::SetPageSize(int16_t size) { page_size_ = size <= 0 ? static_cast<int16_t>(10) : size; }

void IPage::SetWhere(std::string_view where) {
    if (!where.empty()) where_ = " WHERE " + std::string(where);
}

void IPage::SetSort(std::string_view sort) {
    // The prefix is exactly 10 characters, which PageStatement skips to look at the sort list
    // alone. An empty sort leaves an earlier one in place.
    if (!sort.empty()) order_ = " ORDER BY " + std::string(sort);
}

std::string IPage::CountStatement() const {
    std::string sql = "SELECT COUNT($(Increment)) FROM $(Table)$(Where)";
    sql = Replace(sql, "$(Table)", table_);
    sql = Replace(sql, "$(Increment)", increment_);
    return Replace(sql, "$(Where)", where_);
}

std::string IPage::ListStatement() const {
    std::string sql = "SELECT $(Column) FROM $(Table)$(Where)$(Order)";
    sql = Replace(sql, "$(Column)", column_);
    sql = Replace(sql, "$(Table)", table_);
    sql = Replace(sql, "$(Where)", where_);
    return Replace(sql, "$(Order)", order_);
}

std::string IPage::PageStatement(int64_t size, int64_t offset) const {
    std::string sql;
    switch (data_type_) {
        case 1:
            // With no rows to skip, the key range would compare with the MAX or MIN of an empty
            // set, which is NULL, and match nothing; the first page therefore has its own form.
            if (offset == 0) {
                sql = "SELECT TOP $(LimitRow(0)) $(Column) FROM $(Table)$(Where)$(Order)";
            } else {
                sql =
                    "SELECT TOP $(LimitRow(0)) $(Column) FROM $(Table)$(Where) $(Where|And) "
                    "$(Increment)$(Operator)(SELECT $(MaxMin)($(Increment)) FROM (SELECT TOP "
                    "$(LimitRow(1)) "
                    "$(Increment) FROM $(Table)$(Where)$(Order)) X)$(Order)";
            }
            sql = Replace(sql, "$(Column)", column_);
            sql = Replace(sql, "$(Table)", table_);
            sql = Replace(sql, "$(LimitRow(0))", std::to_string(size));
            sql = Replace(sql, "$(LimitRow(1))", std::to_string(offset));
            // Ascending pages go on above the highest key of the skipped rows, descending ones
            // below the lowest: offset 20 ascending gives key > MAX of the first 20 keys. This
            // holds only while the sort follows the key in the direction of sort_type_.
            sql = Replace(sql, "$(Operator)", sort_type_ ? "<" : ">");
            sql = Replace(sql, "$(MaxMin)", sort_type_ ? "MIN" : "MAX");
            sql = Replace(sql, "$(Increment)", increment_);
            sql = Replace(sql, "$(Where)", where_);
            sql = Replace(sql, "$(Where|And)", where_.empty() ? "WHERE" : "AND");
            return Replace(sql, "$(Order)", order_);
        // ROWNUM is given out before a query's own ORDER BY is applied, so the sort sits in the
        // innermost query and the number is taken outside it.
        case 2:
            // A bare "*" may not be followed by further columns: the inner rows are then taken
            // through an alias, and the outer star already carries RowNumber.
            if (platform::Trim(column_) == "*") {
                sql =
                    "SELECT * FROM (SELECT X.*,ROWNUM RowNumber FROM (SELECT $(Column) FROM "
                    "$(Table) "
                    "$(Where)$(Order)) X) WHERE RowNumber BETWEEN $(LimitRow(0)) AND "
                    "$(LimitRow(1))";
            } else {
                sql =
                    "SELECT $(Column),RowNumber FROM (SELECT $(Column),ROWNUM RowNumber FROM "
                    "(SELECT "
                    "$(Column) FROM $(Table) $(Where)$(Order))) WHERE RowNumber BETWEEN "
                    "$(LimitRow(0)) AND "
                    "$(LimitRow(1))";
            }
            sql = Replace(sql, "$(Column)", column_);
            sql = Replace(sql, "$(Table)", table_);
            // BETWEEN includes both ends and ROWNUM starts at 1: offset 20 and size 10 give 21 to
            // 30.
            sql = Replace(sql, "$(LimitRow(0))", std::to_string(offset + 1));
            sql = Replace(sql, "$(LimitRow(1))", std::to_string(offset + size));
            sql = Replace(sql, "$(Where)", where_);
            return Replace(sql, "$(Order)", order_);
        case 3: {
            // "LIMIT offset,count" is not understood by PostgreSQL; this form runs on both engines.
            sql =
                "SELECT $(Column) FROM $(Table)$(Where)$(Order) LIMIT $(LimitRow(0)) OFFSET "
                "$(LimitRow(1))";
            sql = Replace(sql, "$(Column)", column_);
            sql = Replace(sql, "$(Table)", table_);
            sql = Replace(sql, "$(LimitRow(0))", std::to_string(size));
            sql = Replace(sql, "$(LimitRow(1))", std::to_string(offset));
            sql = Replace(sql, "$(Where)", where_);
            // Rows that tie on the sort (equal hits, say) are put in key order: PostgreSQL deals
            // ties out anew for every LIMIT, so that a row would show on two pages and another on
            // none, and the engines would order them differently.
            std::string order = order_;
            // For " ORDER BY Hits DESC" with key SeqId and sort_type_ set, this adds ",SeqId
            // DESC"; a list that already names the key is left alone.
            if (!order.empty() && !increment_.empty() &&
                !SortsBy(std::string_view(order).substr(10), increment_)) {
                order += "," + increment_ + (sort_type_ ? " DESC" : " ASC");
            }
            return Replace(sql, "$(Order)", order);
        }
        default:
            return sql;
    }
}

int32_t IPage::CountRows() {
    db::RecordsetPtr rs = ExecuteQuery(CountStatement(), nullptr, db::kOptionUnspecified);
    int32_t n = 0;
    if (rs && !rs->Eof()) n = shared::ToLng(rs->Field(0));
    if (rs) rs->Close();
    return n;
}

db::RecordsetPtr IPage::Exec() {
    if (data_type_ == 0) {
        const std::string sql = EscapeKatakana(ListStatement());
        db::Connection& connection = PageConnection();
        auto rs = std::make_shared<db::Recordset>();
        // Counting the records and jumping to a page need a cursor that can move freely; a
        // forward-only one cannot tell its count.
        rs->Open(sql, connection, db::CursorType::kKeyset, db::LockType::kOptimistic, db::kCmdText);
        // PageCount and the absolute page are worked out from the page size, so it is set first.
        rs->SetPageSize(page_size_);
        total_page_ = rs->PageCount();
        total_row_ = rs->RecordCount();
        // The empty recordset is still returned here, whereas the other dialects return null when
        // there are no rows.
        if (total_row_ == 0) {
            page_num_ = 0;
        } else if (page_num_ > total_page_) {
            rs->SetAbsolutePage(total_page_);
            page_num_ = total_page_;
        } else if (page_num_ >= 1) {
            rs->SetAbsolutePage(page_num_);
        } else {
            rs->SetAbsolutePage(1);
            page_num_ = 1;
        }
        return rs;
    }
    if (data_type_ < 0 || data_type_ > 3) {
        total_page_ = 0;
        page_num_ = 0;
        return nullptr;
    }
    total_row_ = CountRows();
    if (total_row_ < 1) {
        total_page_ = 0;
        page_num_ = 0;
        return nullptr;
    }
    const PageWindow w = ComputePageWindow(total_row_, page_size_, page_num_);
    total_page_ = w.total_page;
    page_num_ = w.page_num;
    return ExecuteQuery(PageStatement(w.size, w.offset), nullptr, db::kOptionUnspecified);
}

}  // namespace zv::runtime

// IPage: one page of the rows of a table with the row and page totals, in the four dialects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zv/platform/db.hpp"
#include "zv/runtime/export.hpp"

namespace zv::runtime {

// Where the page lies among the rows: the page returned, the page total, and the size and
// offset of its rows. A page number beyond the end gives the last page.
struct PageWindow {
    int32_t total_page = 0;
    int32_t page_num = 0;
    int64_t size = 0;
    int64_t offset = 0;
};
ZV_RUNTIME_API PageWindow ComputePageWindow(int32_t total_row, int16_t page_size,
                                            int32_t page_num) noexcept;

class ZV_RUNTIME_API IPage : public platform::Object {
public:
    IPage();
    ~IPage() override;

    // Stores the name and takes the page number from that query-string parameter: 1 when it is
    // missing, not a number, out of range, or 0 or less.
    void SetPageName(std::string_view name);
    // 0 or less stores 10.
    void SetPageSize(int16_t size);
    void SetDataType(int16_t data_type) noexcept { data_type_ = data_type; }
    void SetIncrement(std::string_view column) { increment_ = column; }
    void SetColumn(std::string_view columns) { column_ = columns; }
    void SetTable(std::string_view table) { table_ = table; }
    // An empty text keeps the stored condition; otherwise " WHERE " and the text.
    void SetWhere(std::string_view where);
    // An empty text keeps the stored order; otherwise " ORDER BY " and the text.
    void SetSort(std::string_view sort);
    void SetSortType(bool descending) noexcept { sort_type_ = descending; }

    const std::string& PageName() const noexcept { return page_name_; }
    int32_t PageNum() const noexcept { return page_num_; }
    int16_t PageSize() const noexcept { return page_size_; }
    int32_t TotalPage() const noexcept { return total_page_; }
    int32_t TotalRow() const noexcept { return total_row_; }
    int16_t DataType() const noexcept { return data_type_; }
    const std::string& Increment() const noexcept { return increment_; }

    // Runs the paged query. Dialect 0: the whole result, positioned on the page's first row;
    // dialects 1 to 3: the page's rows; no object when nothing was found or the dialect is
    // unknown. SQL errors leave as ComError.
    platform::db::RecordsetPtr Exec();

    // The statements Exec sends (before the escape): the row count, the query of dialect 0, and
    // the page query of dialects 1 to 3 for a page of that size and offset ("" for others).
    std::string CountStatement() const;
    std::string ListStatement() const;
    std::string PageStatement(int64_t size, int64_t offset) const;

private:
    int32_t CountRows();

    std::string page_name_;
    int32_t page_num_ = 1;
    int16_t page_size_ = 10;
    int32_t total_page_ = 1;
    int32_t total_row_ = 0;
    int16_t data_type_ = 0;
    std::string increment_;
    std::string column_ = "*";
    std::string table_;
    std::string where_;
    std::string order_;
    bool sort_type_ = false;
};

}  // namespace zv::runtime

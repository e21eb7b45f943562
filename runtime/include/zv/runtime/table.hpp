// ITable: one typed row of a named table, its columns, types and defaults taken from the schema
// array in "Zavio.Table"; items are named without regard to letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zv/platform/db.hpp"
#include "zv/platform/variant.hpp"
#include "zv/runtime/export.hpp"

namespace zv::runtime {

// The ADO type numbers whose values a row keeps as 32-bit whole numbers, and as doubles.
ZV_RUNTIME_API bool IsWholeNumberType(int32_t ado_type) noexcept;
inline constexpr int32_t kAdoDouble = 5;

class ZV_RUNTIME_API ITable : public platform::Object {
public:
    ITable();
    ~ITable() override;

    // The table name, upper-cased; then Clear. A table the schema lacks raises an error.
    void SetName(std::string_view name);
    // Loads the first row that the condition selects, in the site's dialect; true when found.
    // When nothing is found every column keeps its value.
    bool Exec(std::string_view column, std::string_view where);
    // Copies the current row of the recordset into the columns it names (converted by the
    // columns' types, text unescaped); the recordset is neither moved nor closed.
    void SetSource(const platform::db::Recordset& recordset);
    // Every column of the schema back to its type and default.
    void Clear();
    // The column's value; "" when the row has no such column.
    platform::Variant Item(std::string_view key) const;
    // The same without a copy; valid until the row changes.
    const platform::Variant& Value(std::string_view key) const;
    // Stores the value converted by the column's type; a name that is no column is ignored.
    void SetItem(std::string_view key, const platform::Variant& value);

    // The columns of one table as the schema gives them: names (upper-cased), types, defaults.
    struct Layout;

private:
    // The column's position, or -1 when the row has no such column (key in any letter case).
    std::ptrdiff_t Find(std::string_view key) const;
    const platform::Variant& At(std::size_t column) const noexcept;

    std::string name_;
    std::shared_ptr<const Layout> layout_;  // shared by every row of the table
    platform::Variant layout_schema_;       // the "Zavio.Table" setting the layout was read from
    // The columns written since the row was last cleared hold their value here; the others read
    // the layout's default.
    std::vector<platform::Variant> values_;
    std::vector<unsigned char> written_;
    // Which column each field of the last recordset read goes to (-1: none), kept while the
    // recordset's names and the layout stay the same objects.
    platform::db::ColumnNamesPtr source_columns_;
    std::shared_ptr<const Layout> source_layout_;
    std::shared_ptr<const std::vector<std::ptrdiff_t>> source_targets_;
};

}  // namespace zv::runtime

// ITable, and IRuntime's row members Table and TableX.
#include "zv/runtime/table.hpp"

#include <memory>
#include <unordered_map>

#include "database_internal.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/database.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::runtime {

using platform::Variant;

namespace {

Variant Convert(int32_t type, const Variant& value, bool unescape) {
    if (IsWholeNumberType(type)) return Variant(shared::ToLng(value));
    if (type == kAdoDouble) return Variant(shared::ToDouble(value));
    std::string text = shared::ToStr(value);
    return Variant(unescape ? UnescapeKatakana(text) : std::move(text));
}

}  // namespace

bool IsWholeNumberType(int32_t ado_type) noexcept {
    return ado_type == 2 || ado_type == 3 || ado_type == 16 || ado_type == 20;
}

ITable::ITable() = default;
ITable::~ITable() = default;

namespace {

// Looks names up without making a string of each.
struct NameHash {
    // NOLINTNEXTLINE(readability-identifier-naming): the name the standard library looks for
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

}  // namespace

struct ITable::Layout {
    std::vector<std::string> names;
    std::vector<int32_t> types;
    std::vector<Variant> defaults;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index;
};

namespace {

// The layout of the table for the schema given (compared by identity), made once per thread.
std::shared_ptr<const ITable::Layout> LayoutFor(const std::string& name, const Variant& schema) {
    struct Entry {
        Variant schema;
        std::shared_ptr<const ITable::Layout> layout;
    };
    thread_local std::unordered_map<std::string, Entry> layouts;
    Entry& entry = layouts[name];
    if (entry.layout && entry.schema == schema) return entry.layout;
    auto layout = std::make_shared<ITable::Layout>();
    for (const Variant& def : schema.AsArray().Items()) {
        const platform::Array& d = def.AsArray();
        std::string key = shared::ToStr(d(0));
        const int32_t type = shared::ToLng(d(1));
        if (const auto it = layout->index.find(key); it != layout->index.end()) {
            layout->types[it->second] = type;
            layout->defaults[it->second] = d(2);
            continue;
        }
        layout->index.emplace(key, layout->names.size());
        layout->names.push_back(std::move(key));
        layout->types.push_back(type);
        layout->defaults.push_back(d(2));
    }
    entry = Entry{schema, layout};
    return layout;
}

}  // namespace

void ITable::SetName(std::string_view name) {
    name_ = platform::UCase(name);
    Clear();
}

void ITable::Clear() {
    const Variant schema = GetTableSchema(name_);
    if (!schema.IsArray()) {
        throw platform::ComError(platform::err::kObjectRequired, "表结构中没有该表: " + name_,
                                 "ITable");
    }
    layout_ = LayoutFor(name_, schema);
    values_ = layout_->defaults;
}

std::ptrdiff_t ITable::Find(std::string_view key) const {
    if (!layout_) return -1;
    const auto it = layout_->index.find(key);
    return it == layout_->index.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

bool ITable::Exec(std::string_view column, std::string_view where) {
    std::string sql;
    switch (shared::ToLng(shared::GetAppCache("Zavio.DataType"))) {
        case 0:
        case 1:
            sql = "SELECT TOP 1 $(Column) FROM $(Table)$(Where)";
            break;
        case 2:
            sql = "SELECT $(Column) FROM $(Table)$(Where)$(And) ROWNUM=1";
            break;
        case 3:
            sql = "SELECT $(Column) FROM $(Table)$(Where) LIMIT 1";
            break;
        default:
            break;
    }
    sql = platform::Replace(sql, "$(Column)", column);
    sql = platform::Replace(sql, "$(Table)", name_);
    if (!where.empty()) {
        sql = platform::Replace(sql, "$(Where)", " WHERE " + std::string(where));
        sql = platform::Replace(sql, "$(And)", " AND");
    } else {
        sql = platform::Replace(sql, "$(Where)", "");
        sql = platform::Replace(sql, "$(And)", " WHERE");
    }
    platform::db::RecordsetPtr rs = ExecuteQuery(sql, nullptr, platform::db::kOptionUnspecified);
    bool found = false;
    if (rs && !rs->Eof()) {
        SetSource(*rs);
        found = true;
    }
    if (rs) rs->Close();
    return found;
}

void ITable::SetSource(const platform::db::Recordset& recordset) {
    const int32_t fields = recordset.FieldCount();
    for (int32_t f = 0; f < fields; ++f) {
        const std::ptrdiff_t c = Find(recordset.UpperFieldName(f));
        if (c < 0) continue;
        const auto i = static_cast<std::size_t>(c);
        values_[i] = Convert(layout_->types[i], recordset.Field(f), true);
    }
}

Variant ITable::Item(std::string_view key) const {
    const std::ptrdiff_t c = Find(platform::UCase(key));
    return c >= 0 ? values_[static_cast<std::size_t>(c)] : Variant("");
}

void ITable::SetItem(std::string_view key, const Variant& value) {
    const std::ptrdiff_t c = Find(platform::UCase(key));
    if (c < 0) return;
    const auto i = static_cast<std::size_t>(c);
    values_[i] = Convert(layout_->types[i], value, false);
}

std::shared_ptr<ITable> IRuntime::Table(std::string_view name) const {
    auto row = std::make_shared<ITable>();
    row->SetName(name);
    return row;
}

Variant IRuntime::TableX(std::string_view name) const { return GetTableSchema(name); }

}  // namespace zv::runtime

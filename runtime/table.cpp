// ITable, and IRuntime's row members Table and TableX.
#include "zv/runtime/table.hpp"

#include <memory>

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

void ITable::SetName(std::string_view name) {
    name_ = platform::UCase(name);
    Clear();
}

void ITable::Clear() {
    const Variant schema = GetTableSchema(name_);
    if (!schema.IsArray()) {
        throw platform::ComError(platform::err::kObjectRequired, "表结构中没有该表: " + name_, "ITable");
    }
    for (const Variant& def : schema.AsArray().Items()) {
        const platform::Array& d = def.AsArray();
        std::string key = shared::ToStr(d(0));
        const int32_t type = shared::ToLng(d(1));
        if (Column* c = Find(key)) {
            c->type = type;
            c->value = d(2);
            continue;
        }
        index_[key] = columns_.size();
        columns_.push_back(Column{std::move(key), type, d(2)});
    }
}

ITable::Column* ITable::Find(std::string_view key) {
    const auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &columns_[it->second];
}

const ITable::Column* ITable::Find(std::string_view key) const {
    const auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &columns_[it->second];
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
        Column* c = Find(platform::UCase(recordset.FieldName(f)));
        if (!c) continue;
        c->value = Convert(c->type, recordset.Field(f), true);
    }
}

Variant ITable::Item(std::string_view key) const {
    const Column* c = Find(platform::UCase(key));
    return c ? c->value : Variant("");
}

void ITable::SetItem(std::string_view key, const Variant& value) {
    Column* c = Find(platform::UCase(key));
    if (!c) return;
    c->value = Convert(c->type, value, false);
}

std::shared_ptr<ITable> IRuntime::Table(std::string_view name) const {
    auto row = std::make_shared<ITable>();
    row->SetName(name);
    return row;
}

Variant IRuntime::TableX(std::string_view name) const { return GetTableSchema(name); }

}  // namespace zv::runtime

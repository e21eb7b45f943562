// ITable, and IRuntime's row members Table and TableX.
#include "zv/runtime/table.hpp"

#include <algorithm>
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
    if (IsWholeNumberType(type)) {
        if (value.Type() == platform::VarType::kLong) return value;
        return Variant(shared::ToLng(value));
    }
    if (type == kAdoDouble) return Variant(shared::ToDouble(value));
    // Text is copied once: unescaped straight from the value it is read from.
    if (value.IsString()) {
        const std::string& text = value.AsString();
        return Variant(unescape ? UnescapeKatakana(text) : text);
    }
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

// Looks names up without letter case and without making an upper-cased string of each (the
// names are upper-cased in ASCII only, as UCase does). Not noexcept on purpose: the standard
// library then keeps each name's hash, instead of hashing the names it walks past again.
struct NameHash {
    // NOLINTNEXTLINE(readability-identifier-naming): the name the standard library looks for
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
        std::size_t h = 14695981039346656037ULL;
        for (char c : s) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        return h;
    }
};
struct NameEqual {
    // NOLINTNEXTLINE(readability-identifier-naming): the name the standard library looks for
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return platform::IEquals(a, b);
    }
};

const Variant& NoValue() {
    static const Variant empty("");
    return empty;
}

}  // namespace

struct ITable::Layout {
    std::vector<std::string> names;
    std::vector<int32_t> types;
    std::vector<Variant> defaults;
    std::unordered_map<std::string, std::size_t, NameHash, NameEqual> index;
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
    layout_.reset();
    Clear();
}

void ITable::Clear() {
    // A row cleared for every record of a list looks its table up again only when the setting
    // has been replaced.
    Variant all = shared::GetAppCache("Zavio.Table");
    if (!layout_ || !(all == layout_schema_)) {
        const Variant schema = GetTableSchema(name_);
        if (!schema.IsArray()) {
            throw platform::ComError(platform::err::kObjectRequired, "表结构中没有该表: " + name_,
                                     "ITable");
        }
        layout_ = LayoutFor(name_, schema);
        layout_schema_ = std::move(all);
        values_.clear();
    }
    // Only the columns written since the last clearing go back to their defaults; a row read
    // from a short column list writes few of them.
    if (values_.size() != layout_->defaults.size()) {
        values_ = layout_->defaults;
        written_.assign(values_.size(), false);
        written_list_.clear();
        return;
    }
    for (const std::size_t i : written_list_) {
        values_[i] = layout_->defaults[i];
        written_[i] = false;
    }
    written_list_.clear();
}

void ITable::MarkWritten(std::size_t i) {
    if (written_[i]) return;
    written_[i] = true;
    written_list_.push_back(i);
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

namespace {

// Which column of a layout each field of a statement's results goes to (-1: none), kept per
// thread for the statements run again and again: both keys are objects that never change (a
// statement whose columns change gets new names, a changed schema a new layout), held here so
// that neither address can come back for another.
struct FieldMap {
    platform::db::ColumnNamesPtr columns;
    std::shared_ptr<const ITable::Layout> layout;
    std::shared_ptr<const std::vector<std::ptrdiff_t>> targets;
};

}  // namespace

void ITable::SetSource(const platform::db::Recordset& recordset) {
    const platform::db::ColumnNamesPtr& columns = recordset.Columns();
    if (columns != source_columns_ || layout_ != source_layout_) {
        static constexpr std::size_t kKept = 64;
        thread_local std::vector<FieldMap> maps;
        const auto found = std::find_if(maps.begin(), maps.end(), [&](const FieldMap& m) {
            return m.columns == columns && m.layout == layout_;
        });
        if (found != maps.end()) {
            source_targets_ = found->targets;
        } else {
            auto targets = std::make_shared<std::vector<std::ptrdiff_t>>();
            targets->reserve(columns->upper.size());
            for (const std::string& name : columns->upper) targets->push_back(Find(name));
            if (maps.size() >= kKept) maps.erase(maps.begin());
            maps.push_back(FieldMap{columns, layout_, targets});
            source_targets_ = std::move(targets);
        }
        source_columns_ = columns;
        source_layout_ = layout_;
    }
    const std::vector<std::ptrdiff_t>& targets = *source_targets_;
    bool any = false;
    for (const std::ptrdiff_t c : targets) any = any || c >= 0;
    if (!any) return;
    const std::vector<Variant>& row = recordset.Row();
    for (std::size_t f = 0; f < targets.size(); ++f) {
        const std::ptrdiff_t c = targets[f];
        if (c < 0) continue;
        const auto i = static_cast<std::size_t>(c);
        values_[i] = Convert(layout_->types[i], row[f], true);
        MarkWritten(i);
    }
}

Variant ITable::Item(std::string_view key) const { return Value(key); }

const Variant& ITable::Value(std::string_view key) const {
    const std::ptrdiff_t c = Find(key);
    return c >= 0 ? values_[static_cast<std::size_t>(c)] : NoValue();
}

void ITable::SetItem(std::string_view key, const Variant& value) {
    const std::ptrdiff_t c = Find(key);
    if (c < 0) return;
    const auto i = static_cast<std::size_t>(c);
    values_[i] = Convert(layout_->types[i], value, false);
    MarkWritten(i);
}

std::shared_ptr<ITable> IRuntime::Table(std::string_view name) const {
    auto row = std::make_shared<ITable>();
    row->SetName(name);
    return row;
}

Variant IRuntime::TableX(std::string_view name) const { return GetTableSchema(name); }

}  // namespace zv::runtime

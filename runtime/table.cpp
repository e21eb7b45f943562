// ITable, and IRuntime's row members Table and TableX.
#include "zv/runtime/table.hpp"

#include <algorithm>
#include <array>
#include <cstring>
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

// Stores the value converted by the column's type in out. Text is copied once, straight from the
// value it is read from into the buffer of the value it replaces.
void ConvertInto(Variant& out, int32_t type, const Variant& value, bool unescape) {
    if (&value == &out) {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): writing out changes value
        const Variant copy = value;
        ConvertInto(out, type, copy, unescape);
        return;
    }
    if (IsWholeNumberType(type)) {
        if (value.Type() == platform::VarType::kLong) {
            out = value;
        } else {
            out = Variant(shared::ToLng(value));
        }
        return;
    }
    if (type == kAdoDouble) {
        out = Variant(shared::ToDouble(value));
        return;
    }
    if (value.IsString()) {
        std::string& buffer = out.TextBuffer();
        if (unescape) {
            UnescapeKatakanaTo(value.AsString(), buffer);
        } else {
            buffer = value.AsString();
        }
        return;
    }
    std::string text = shared::ToStr(value);
    out = Variant(unescape ? UnescapeKatakana(text) : std::move(text));
}

}  // namespace

bool IsWholeNumberType(int32_t ado_type) noexcept {
    return ado_type == 2 || ado_type == 3 || ado_type == 16 || ado_type == 20;
}

ITable::ITable() = default;
ITable::~ITable() = default;

namespace {

// Column names are looked up eight bytes at a time, upper-cased in ASCII only (as UCase does):
// a page asks its rows for columns a few hundred times.
constexpr uint64_t kBytes01 = 0x0101010101010101ULL;

uint64_t UpperWord(uint64_t w) noexcept {
    const uint64_t ascii = w & (0x7F * kBytes01);  // no byte can carry into the next below
    const uint64_t lower = (ascii + (0x80 - 'a') * kBytes01) &
                           ~(ascii + (0x80 - 'z' - 1) * kBytes01) & ~w & (0x80 * kBytes01);
    return w ^ (lower >> 2);
}

// The bytes of p[0, n), n below 8, as the low bytes of a word: loads that overlap where n is not
// a power of two, since a copy of a length known only now would be a library call.
uint64_t ShortWord(const char* p, std::size_t n) noexcept {
    if (n >= 4) {
        uint32_t lo = 0;
        uint32_t hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return static_cast<uint64_t>(lo) | (static_cast<uint64_t>(hi) << (8 * (n - 4)));
    }
    if (n == 0) return 0;
    const auto byte = [p](std::size_t i) {
        return static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// The k-th eight bytes of the name upper-cased, the last word padded with zero bytes.
inline uint64_t FoldedWord(std::string_view name, std::size_t k) noexcept {
    const std::size_t at = k * 8;
    uint64_t w = 0;
    if (at + 8 <= name.size()) {
        std::memcpy(&w, name.data() + at, 8);
    } else {
        w = ShortWord(name.data() + at, name.size() - at);
    }
    return UpperWord(w);
}

void FoldName(std::string_view name, std::vector<uint64_t>& out) {
    out.clear();
    for (std::size_t k = 0; k * 8 < name.size(); ++k) out.push_back(FoldedWord(name, k));
}

uint64_t HashWords(const uint64_t* words, std::size_t count, std::size_t size) noexcept {
    uint64_t h = size * 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = 0; i < count; ++i) h = (h ^ words[i]) * 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 31);
}

const Variant& NoValue() {
    static const Variant empty("");
    return empty;
}

}  // namespace

struct ITable::Layout {
    std::vector<std::string> names;
    std::vector<int32_t> types;
    std::vector<Variant> defaults;
    // Each column's name as upper-cased words (from words[first[c]], size[c] bytes), and an
    // open-addressed table of the columns by those words' hash.
    std::vector<uint64_t> words;
    std::vector<std::size_t> first;
    std::vector<std::size_t> size;
    std::vector<std::ptrdiff_t> slots;  // -1: free
    std::size_t mask = 0;

    // The column named, or -1.
    std::ptrdiff_t Find(std::string_view key) const noexcept {
        if (slots.empty()) return -1;
        // Names longer than this are no column of the site's tables; they are compared whole.
        constexpr std::size_t kMaxWords = 8;
        if (key.size() > kMaxWords * 8) return FindLong(key);
        const std::size_t count = (key.size() + 7) / 8;
        std::array<uint64_t, kMaxWords> folded;  // NOLINT(cppcoreguidelines-pro-type-member-init)
        for (std::size_t k = 0; k < count; ++k) folded[k] = FoldedWord(key, k);
        for (std::size_t s = HashWords(folded.data(), count, key.size()) & mask;;
             s = (s + 1) & mask) {
            const std::ptrdiff_t c = slots[s];
            if (c < 0) return -1;
            const auto col = static_cast<std::size_t>(c);
            if (size[col] == key.size() &&
                std::equal(folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(count),
                           words.begin() + static_cast<std::ptrdiff_t>(first[col]))) {
                return c;
            }
        }
    }

    std::ptrdiff_t FindLong(std::string_view key) const noexcept {
        for (std::size_t c = 0; c < names.size(); ++c) {
            if (platform::IEquals(names[c], key)) return static_cast<std::ptrdiff_t>(c);
        }
        return -1;
    }

    // Adds a column, or replaces the type and default of one of the same name.
    void Add(std::string name, int32_t type, Variant value) {
        if (const std::ptrdiff_t c = FindLong(name); c >= 0) {
            types[static_cast<std::size_t>(c)] = type;
            defaults[static_cast<std::size_t>(c)] = std::move(value);
            return;
        }
        names.push_back(std::move(name));
        types.push_back(type);
        defaults.push_back(std::move(value));
    }

    void Index() {
        std::size_t capacity = 8;
        while (capacity < names.size() * 2) capacity *= 2;
        slots.assign(capacity, -1);
        mask = capacity - 1;
        std::vector<uint64_t> folded;
        for (std::size_t c = 0; c < names.size(); ++c) {
            FoldName(names[c], folded);
            first.push_back(words.size());
            size.push_back(names[c].size());
            words.insert(words.end(), folded.begin(), folded.end());
            std::size_t s = HashWords(folded.data(), folded.size(), names[c].size()) & mask;
            while (slots[s] >= 0) s = (s + 1) & mask;
            slots[s] = static_cast<std::ptrdiff_t>(c);
        }
    }
};

namespace {

// The layout of one table in one version of the "Zavio.Table" setting (arrays compare by
// identity), made once per thread: a page makes several rows of each table.
std::shared_ptr<const ITable::Layout> LayoutFor(const std::string& name, const Variant& all) {
    struct Entry {
        Variant all;
        std::shared_ptr<const ITable::Layout> layout;
    };
    thread_local std::unordered_map<std::string, Entry> layouts;
    Entry& entry = layouts[name];
    if (entry.layout && entry.all == all) return entry.layout;
    const Variant schema = TableSchemaIn(all, name);
    if (!schema.IsArray()) {
        throw platform::ComError(platform::err::kObjectRequired, "表结构中没有该表: " + name,
                                 "ITable");
    }
    auto layout = std::make_shared<ITable::Layout>();
    for (const Variant& def : schema.AsArray().Items()) {
        const platform::Array& d = def.AsArray();
        layout->Add(shared::ToStr(d(0)), shared::ToLng(d(1)), d(2));
    }
    layout->Index();
    entry = Entry{all, layout};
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
        layout_ = LayoutFor(name_, all);
        layout_schema_ = std::move(all);
        values_.assign(layout_->defaults.size(), Variant());
        written_.assign(values_.size(), 0);
        return;
    }
    // A column not written reads its default: clearing copies no value.
    std::fill(written_.begin(), written_.end(), 0);
}

const Variant& ITable::At(std::size_t column) const noexcept {
    return written_[column] != 0 ? values_[column] : layout_->defaults[column];
}

std::ptrdiff_t ITable::Find(std::string_view key) const {
    return layout_ ? layout_->Find(key) : -1;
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
        ConvertInto(values_[i], layout_->types[i], row[f], true);
        written_[i] = 1;
    }
}

Variant ITable::Item(std::string_view key) const { return Value(key); }

const Variant& ITable::Value(std::string_view key) const {
    const std::ptrdiff_t c = Find(key);
    return c >= 0 ? At(static_cast<std::size_t>(c)) : NoValue();
}

void ITable::SetItem(std::string_view key, const Variant& value) {
    const std::ptrdiff_t c = Find(key);
    if (c < 0) return;
    const auto i = static_cast<std::size_t>(c);
    ConvertInto(values_[i], layout_->types[i], value, false);
    written_[i] = 1;
}

std::shared_ptr<ITable> IRuntime::Table(std::string_view name) const {
    auto row = std::make_shared<ITable>();
    row->SetName(name);
    return row;
}

Variant IRuntime::TableX(std::string_view name) const { return GetTableSchema(name); }

}  // namespace zv::runtime

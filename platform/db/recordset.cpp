// Recordset: the buffered rows of one query with a cursor, fields and keyset paging.
#include <utility>

#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform::db {

namespace {
constexpr const char* kSource = "Recordset";
// AbsolutePage and AbsolutePosition return these negatives in place of a number counted from 1, so
// a caller can't mistake them for a real page or row.
constexpr int32_t kPosUnknown = -1;
constexpr int32_t kPosBof = -2;
constexpr int32_t kPosEof = -3;

[[noreturn]] void NoCurrentRecord() {
    throw ComError(
        err::kNoCurrentRecord,
        "BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。",
        kSource);
}
[[noreturn]] void ItemNotFound(std::string_view what) {
    throw ComError(err::kItemNotFound,
                   "在对应所需名称或序数的集合中，未找到项目: " + std::string(what), kSource);
}
[[noreturn]] void InvalidArgument(std::string_view what) {
    throw ComError(
        err::kInvalidArgument,
        "参数类型不正确，或不在可以接受的范围之内，或与其他参数冲突: " + std::string(what),
        kSource);
}
// Built on the first call and shared afterwards, so a recordset without columns still has a list
// to dereference instead of a null pointer.
const ColumnNamesPtr& NoColumns() {
    static const ColumnNamesPtr none = std::make_shared<const ColumnNames>();
    return none;
}
}  // namespace

ColumnNamesPtr MakeColumnNames(std::vector<std::string> names) {
    auto columns = std::make_shared<ColumnNames>();
    columns->upper.reserve(names.size());
    // The upper-case copies must be made before names is moved away below. Both lists keep the
    // same order and length, so an index found in upper also fits names.
    for (const auto& n : names) columns->upper.push_back(UCase(n));
    columns->names = std::move(names);
    return columns;
}

Recordset::Recordset() = default;

Recordset::Recordset(ResultData data) { Hold(std::move(data)); }

// Open state follows has_columns, not the number of rows: a query that matched nothing is open and
// stands at its end, while a statement without columns leaves the recordset closed.
void Recordset::Hold(ResultData data) {
    data_ = std::move(data);
    if (!data_.columns) data_.columns = NoColumns();
    open_ = data_.has_columns;
    pos_ = 0;
}

Recordset::~Recordset() = default;

void Recordset::Open(std::string_view sql, Connection& connection, CursorType /*cursor*/,
                     LockType /*lock*/, int32_t /*options*/) {
    // Checked before Run, so a refused call never sends its statement. The cursor, lock and
    // options arguments have no effect.
    if (open_) throw ComError(err::kObjectOpen, "对象打开时，不允许操作。", kSource);
    // A statement without rows leaves the recordset closed, as the old layer did.
    Hold(connection.Run(sql));
}

// The page size survives, but the column list is not put back to NoColumns, so accessors must call
// RequireOpen before they touch data_.columns.
void Recordset::Close() noexcept {
    open_ = false;
    data_ = ResultData{};
    pos_ = 0;
}

void Recordset::RequireOpen() const {
    if (!open_) throw ComError(err::kObjectClosed, "对象关闭时，不允许操作。", kSource);
}

bool Recordset::Eof() const {
    RequireOpen();
    // The size is made signed because pos_ may be -1; compared as unsigned, that would become a
    // huge number and count as the end.
    return pos_ >= static_cast<int64_t>(data_.rows.size());
}

bool Recordset::Bof() const {
    RequireOpen();
    // With no rows pos_ is 0, which makes Bof and Eof true together.
    return pos_ < 0 || data_.rows.empty();
}

// Stepping off the last row is allowed, one step further is not: with 3 rows, pos_ goes from 2 to
// 3, and the next call throws.
void Recordset::MoveNext() {
    if (Eof()) NoCurrentRecord();
    ++pos_;
}

// From the first row this goes to -1, and from the end it returns to the last row.
void Recordset::MovePrevious() {
    if (Bof()) NoCurrentRecord();
    --pos_;
}

void Recordset::MoveFirst() {
    RequireOpen();
    // Unlike MoveLast, this accepts an empty recordset, where 0 is also the end.
    pos_ = 0;
}

void Recordset::MoveLast() {
    RequireOpen();
    if (data_.rows.empty()) NoCurrentRecord();
    pos_ = static_cast<int64_t>(data_.rows.size()) - 1;
}

// Overshooting is clamped to one place before the first row or one past the last, and doesn't
// throw. With 5 rows and pos_ 3, Move(10) gives 13 and then 5, while Move(-9) gives -6 and then
// -1.
void Recordset::Move(int32_t count) {
    RequireOpen();
    const auto n = static_cast<int64_t>(data_.rows.size());
    int64_t p = pos_ + count;
    if (p < 0) p = -1;
    if (p > n) p = n;
    pos_ = n == 0 ? 0 : p;
}

int32_t Recordset::FieldCount() const {
    RequireOpen();
    return static_cast<int32_t>(data_.columns->names.size());
}

const std::string& Recordset::FieldName(int32_t index) const {
    RequireOpen();
    if (index < 0 || static_cast<std::size_t>(index) >= data_.columns->names.size())
        ItemNotFound(std::to_string(index));
    return data_.columns->names[static_cast<std::size_t>(index)];
}

const std::string& Recordset::UpperFieldName(int32_t index) const {
    RequireOpen();
    if (index < 0 || static_cast<std::size_t>(index) >= data_.columns->upper.size())
        ItemNotFound(std::to_string(index));
    return data_.columns->upper[static_cast<std::size_t>(index)];
}

const std::vector<Variant>& Recordset::CurrentRow() const {
    // Eof or Bof in one test: an empty recordset stands at its end.
    RequireOpen();
    if (pos_ < 0 || pos_ >= static_cast<int64_t>(data_.rows.size())) NoCurrentRecord();
    return data_.rows[static_cast<std::size_t>(pos_)];
}

// Returns the first match when names repeat, and -1 when there is none. It doesn't check that the
// recordset is open; its callers do that first.
int32_t Recordset::FieldIndex(std::string_view name) const {
    const std::vector<std::string>& upper = data_.columns->upper;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (IEquals(upper[i], name)) return static_cast<int32_t>(i);
    }
    return -1;
}

const Variant& Recordset::Field(int32_t index) const {
    RequireOpen();
    // The index is tested before the row, so a bad index is reported as a missing item even at the
    // end. The lookup below relies on each row having one value per column name.
    if (index < 0 || static_cast<std::size_t>(index) >= data_.columns->names.size())
        ItemNotFound(std::to_string(index));
    return CurrentRow()[static_cast<std::size_t>(index)];
}

const Variant& Recordset::Field(std::string_view name) const {
    RequireOpen();
    const int32_t i = FieldIndex(name);
    if (i < 0) ItemNotFound(name);
    return CurrentRow()[static_cast<std::size_t>(i)];
}

bool Recordset::HasField(std::string_view name) const {
    RequireOpen();
    return FieldIndex(name) >= 0;
}

const ColumnNamesPtr& Recordset::Columns() const {
    RequireOpen();
    return data_.columns;
}

const std::vector<Variant>& Recordset::Row() const { return CurrentRow(); }

// Copies from the cursor to the last row, with the field as first subscript and the row as second,
// then leaves the cursor at the end. With 3 columns, 5 rows and pos_ 2, the bounds are 2 and 2 and
// pos_ becomes 5; a second call throws.
Array Recordset::GetRows() {
    if (Eof() || Bof()) NoCurrentRecord();
    const auto fields = static_cast<int32_t>(data_.columns->names.size());
    const auto rows = static_cast<int32_t>(static_cast<int64_t>(data_.rows.size()) - pos_);
    Array out = Array::WithBounds({fields - 1, rows - 1});
    for (int32_t r = 0; r < rows; ++r) {
        auto& row = data_.rows[static_cast<std::size_t>(pos_ + r)];
        for (int32_t f = 0; f < fields; ++f) out(f, r) = row[static_cast<std::size_t>(f)];
    }
    pos_ = static_cast<int64_t>(data_.rows.size());
    return out;
}

int32_t Recordset::RecordCount() const {
    RequireOpen();
    return static_cast<int32_t>(data_.rows.size());
}

void Recordset::SetPageSize(int32_t size) {
    // PageCount and AbsolutePage divide by this value, so it must stay above zero.
    if (size <= 0) InvalidArgument("PageSize");
    page_size_ = size;
}

int32_t Recordset::PageCount() const {
    const int64_t n = RecordCount();
    // Rounds up: 21 rows at 10 a page give (21 + 9) / 10 = 3, and no rows give 0.
    return static_cast<int32_t>((n + page_size_ - 1) / page_size_);
}

int32_t Recordset::AbsolutePage() const {
    RequireOpen();
    if (data_.rows.empty()) return kPosUnknown;
    if (pos_ < 0) return kPosBof;
    if (pos_ >= static_cast<int64_t>(data_.rows.size())) return kPosEof;
    // With 10 rows a page, pos_ 9 is on page 1 and pos_ 10 on page 2.
    return static_cast<int32_t>(pos_ / page_size_ + 1);
}

void Recordset::SetAbsolutePage(int32_t page) {
    RequireOpen();
    // An empty recordset has a PageCount of 0, so it refuses every page number.
    if (page < 1 || page > PageCount()) InvalidArgument("AbsolutePage");
    pos_ = static_cast<int64_t>(page - 1) * page_size_;
}

int32_t Recordset::AbsolutePosition() const {
    RequireOpen();
    // Must come before the end test, which an empty recordset would also meet.
    if (data_.rows.empty()) return kPosUnknown;
    if (pos_ < 0) return kPosBof;
    if (pos_ >= static_cast<int64_t>(data_.rows.size())) return kPosEof;
    return static_cast<int32_t>(pos_ + 1);
}

}  // namespace zv::platform::db

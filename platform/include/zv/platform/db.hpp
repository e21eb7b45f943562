// The database access objects: a Connection that runs SQL text on SQLite or PostgreSQL (chosen by
// the connection string) and a Recordset that holds the rows of a query, buffered, with the
// cursor, field and keyset-paging members the system reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zv/platform/error.hpp"
#include "zv/platform/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::platform::db {

// Execute options as the old database layer numbered them.
inline constexpr int32_t kOptionUnspecified = -1;
inline constexpr int32_t kCmdText = 1;
inline constexpr int32_t kExecuteNoRecords = 128;

// Error numbers of the old database layer (in the form its automation errors carried).
namespace err {
inline constexpr int32_t kNoCurrentRecord = static_cast<int32_t>(0x800A0BCDU);  // 3021
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x800A0BB9U);  // 3001
inline constexpr int32_t kItemNotFound = static_cast<int32_t>(0x800A0CC1U);     // 3265
inline constexpr int32_t kObjectClosed = static_cast<int32_t>(0x800A0E78U);     // 3704
inline constexpr int32_t kObjectOpen = static_cast<int32_t>(0x800A0E79U);       // 3705
}  // namespace err

enum class Engine { kNone, kSqlite, kPostgresql };

// The engine that a connection string names: "sqlite:PATH", or a libpq URI beginning with
// "postgresql://" or "postgres://"; kNone for anything else.
ZV_PLATFORM_API Engine EngineOf(std::string_view connection_string) noexcept;
ZV_PLATFORM_API std::string_view EngineName(Engine engine) noexcept;

// Counts the statements other than SELECT that any connection of the process has run (or tried
// to run): what was read from the database before holds while the count stays the same.
ZV_PLATFORM_API uint64_t DataGeneration() noexcept;

// An error that the engine reported for a statement: the engine's message as the description,
// with the engine's code (SQLite result code or PostgreSQL SQLSTATE) and the statement.
class ZV_PLATFORM_API DbError : public ComError {
public:
    DbError(std::string message, std::string engine_code, std::string statement,
            std::string source);
    const std::string& EngineCode() const noexcept { return engine_code_; }
    const std::string& Statement() const noexcept { return statement_; }

private:
    std::string engine_code_;
    std::string statement_;
};

class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

enum class OpenMode {
    kExisting,  // an SQLite file must exist already
    kCreate,    // an SQLite file (and its folder) is made when missing
};

// The result of one statement: field names and every row, read at once.
struct ResultData {
    std::vector<std::string> names;
    std::vector<std::vector<Variant>> rows;
    bool has_columns = false;
    int64_t affected = 0;
};

class ZV_PLATFORM_API Connection : public Object {
public:
    Connection();
    ~Connection() override;

    // Opens the engine that the connection string names. Raises a ComError when the string names
    // no engine or the engine refuses; an open connection raises the "already open" error.
    void Open(std::string_view connection_string, OpenMode mode = OpenMode::kExisting);
    bool IsOpen() const noexcept;
    Engine EngineKind() const noexcept;
    // Closes the connection; closing a closed connection does nothing.
    void Close() noexcept;
    // The string it was opened with ("" when closed).
    const std::string& ConnectionString() const noexcept;
    // Ends what a page may have left open (a transaction), so that the connection can serve the
    // next page as if new; false when it is closed or no longer usable.
    bool ResetForReuse() noexcept;

    // Runs the SQL text: one statement, which blanks, ";" and comments may follow. Text holding a
    // second statement or a NUL raises DbError and runs nothing. With the option bit 128 (no
    // records) nothing is returned; otherwise a Recordset, open with the rows of a query, closed
    // for a statement that returns none.
    // When affected is given, it receives the number of rows the statement touched.
    // On a closed connection raises the "object closed" error; engine errors raise DbError.
    RecordsetPtr Execute(std::string_view sql, Variant* affected = nullptr,
                         int32_t options = kOptionUnspecified);

    // The rows of one statement (used by Execute and Recordset::Open).
    ResultData Run(std::string_view sql);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// Open connections kept between pages, so that a page takes one instead of opening its own (an
// SQLite open parses the schema; a PostgreSQL open is a round trip with authentication). A
// connection given back is reset first and dropped when that fails, so nothing of one page's
// work reaches the next. At most kMaxIdle connections per connection string wait idle; one more
// given back is closed; past kMaxIdleTotal in all, the idle ones of other strings are closed.
// Safe for concurrent use.
class ZV_PLATFORM_API ConnectionPool {
public:
    static constexpr std::size_t kMaxIdle = 16;
    static constexpr std::size_t kMaxIdleTotal = 64;

    // The process's pool.
    static ConnectionPool& Shared();

    // An open connection for the string: an idle one when there is one, else a new one (which
    // raises what Connection::Open raises).
    ConnectionPtr Take(std::string_view connection_string);
    // Puts an open connection back for a later Take; a closed one, one still used elsewhere, or
    // one that fails its reset is closed instead.
    void Give(ConnectionPtr connection) noexcept;
    // Closes every idle connection (for a site whose database changed).
    void Clear() noexcept;
    std::size_t IdleCount(std::string_view connection_string) const;

    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Cursor and lock types of Recordset::Open; every cursor here is a static, buffered one, and the
// values are kept so that callers can state what the old layer was asked for.
enum class CursorType { kForwardOnly = 0, kKeyset = 1, kDynamic = 2, kStatic = 3 };
enum class LockType { kReadOnly = 1, kPessimistic = 2, kOptimistic = 3, kBatchOptimistic = 4 };

class ZV_PLATFORM_API Recordset : public Object {
public:
    Recordset();
    explicit Recordset(ResultData data);
    ~Recordset() override;

    // Runs the query on the connection and holds its rows, positioned on the first.
    void Open(std::string_view sql, Connection& connection,
              CursorType cursor = CursorType::kForwardOnly, LockType lock = LockType::kReadOnly,
              int32_t options = kCmdText);
    bool IsOpen() const noexcept { return open_; }
    void Close() noexcept;

    // End and start of the rows; both raise the "object closed" error on a closed recordset.
    bool Eof() const;
    bool Bof() const;
    void MoveNext();
    void MovePrevious();
    void MoveFirst();
    void MoveLast();
    // Moves by count rows from the current one; beyond the ends the cursor stops at EOF or BOF.
    void Move(int32_t count);

    int32_t FieldCount() const;
    // Field name as the engine gave it (PostgreSQL folds unquoted names to lower case).
    const std::string& FieldName(int32_t index) const;
    // The same name upper-cased, as rows and lookups by name compare it.
    const std::string& UpperFieldName(int32_t index) const;
    // Field value of the current row by position, or by name without regard to letter case.
    // No current row raises "no current record"; an unknown name or position "item not found".
    const Variant& Field(int32_t index) const;
    const Variant& Field(std::string_view name) const;
    bool HasField(std::string_view name) const;

    // The rows from the current one to the end as a (field, row) array; the cursor ends at EOF.
    Array GetRows();

    int32_t RecordCount() const;
    int32_t PageSize() const noexcept { return page_size_; }
    // 0 or less raises "invalid argument".
    void SetPageSize(int32_t size);
    int32_t PageCount() const;
    // The page that holds the current row (counted from 1); -2 at BOF, -3 at EOF, -1 when empty.
    int32_t AbsolutePage() const;
    // Moves to the first row of the page; a page outside 1 to PageCount raises "invalid argument".
    void SetAbsolutePage(int32_t page);
    // The current row counted from 1.
    int32_t AbsolutePosition() const;

private:
    void Hold(ResultData data);
    void RequireOpen() const;
    const std::vector<Variant>& CurrentRow() const;
    int32_t FieldIndex(std::string_view name) const;

    ResultData data_;
    std::vector<std::string> upper_names_;
    bool open_ = false;
    int64_t pos_ = 0;  // -1 = BOF, rows.size() = EOF
    int32_t page_size_ = 10;
};

}  // namespace zv::platform::db

// The SQLite engine: one sqlite3 handle per connection, in WAL mode with a busy timeout so that
// pages on several threads can share one database file, with its prepared statements kept.
#include <sqlite3.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "backend.hpp"

namespace zv::platform::db {

namespace {

constexpr const char* kSource = "SQLite";
constexpr int kBusyTimeoutMs = 10000;

// Whether the text holds nothing but blanks, ";" and comments (SQLite's own: "--" to the end of
// the line, and "/*" to "*/" or to the end of the text).
bool OnlyBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ';') {
            ++i;
        } else if (text.substr(i, 2) == "--") {
            const std::size_t eol = text.find('\n', i);
            i = eol == std::string_view::npos ? text.size() : eol + 1;
        } else if (text.substr(i, 2) == "/*") {
            const std::size_t close = text.find("*/", i + 2);
            i = close == std::string_view::npos ? text.size() : close + 2;
        } else {
            return false;
        }
    }
    return true;
}

struct SqliteCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using DbHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void Fail(sqlite3* db, std::string_view statement) {
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    throw DbError(std::move(message), std::to_string(code), std::string(statement), kSource);
}

// Read through the column's value object: one library call per column instead of two or three.
// The object is "unprotected" (read without the connection's mutex), which is sound here: a
// connection is opened without mutexes and used by one thread at a time.
Variant ColumnValue(sqlite3_stmt* stmt, int i) {
    sqlite3_value* value = sqlite3_column_value(stmt, i);
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return Variant::FromInt64(sqlite3_value_int64(value));
        case SQLITE_FLOAT:
            return Variant(sqlite3_value_double(value));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return Variant(std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(value))));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(value));
            const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
            return Variant(Bytes(data, data + size));
        }
        default:
            return Variant(kDbNull);
    }
}

class SqliteBackend final : public Backend {
public:
    explicit SqliteBackend(DbHandle db) : db_(std::move(db)) {}

    ~SqliteBackend() override {
        // The statements go before the handle that they belong to.
        statements_.clear();
        order_.clear();
        begin_.reset();
        commit_.reset();
    }

    ResultData Run(std::string_view sql) override {
        // A text run before is run again from its prepared form.
        if (const auto it = statements_.find(sql); it != statements_.end()) {
            order_.splice(order_.begin(), order_, it->second.position);
            ShareSnapshotIf(it->second.plain_read);
            return Step(it->second, sql);
        }
        const char* p = sql.data();
        const char* const end = p + sql.size();
        StatementHandle stmt;
        while (!stmt && p < end) {
            sqlite3_stmt* raw = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(db_.get(), p, static_cast<int>(end - p), &raw, &tail) !=
                SQLITE_OK) {
                Fail(db_.get(), sql);
            }
            stmt.reset(raw);  // none when only blanks, ";" or a comment came before tail
            p = tail;
        }
        if (!stmt)
            throw DbError("没有要执行的语句", std::to_string(SQLITE_MISUSE), std::string(sql),
                          kSource);
        // One statement per call: a second one is refused before the first runs, so that a
        // literal left open by a quoting mistake can never end in a statement of its own.
        if (!OnlyBlanks(std::string_view(p, static_cast<std::size_t>(end - p)))) {
            throw DbError(kOneStatement, std::to_string(SQLITE_MISUSE), std::string(sql), kSource);
        }
        Kept kept{std::move(stmt), {}, {}, 0, false};
        kept.plain_read = IsPlainRead(kept.statement.get());
        ShareSnapshotIf(kept.plain_read);
        ResultData result = Step(kept, sql);
        Keep(std::string(sql), std::move(kept));
        return result;
    }

    bool ResetForReuse() noexcept override {
        // Every statement is reset after its last row, so only the reads' transaction or an
        // explicit one can be left.
        if (snapshot_open_) {
            snapshot_open_ = false;
            if (!StepOnce(commit_.get())) return false;
        }
        if (sqlite3_get_autocommit(db_.get()) != 0) return true;
        return sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_get_autocommit(db_.get()) != 0;
    }

private:
    // Prepared statements kept per connection: the pages send the same texts again and again.
    static constexpr std::size_t kKeptStatements = 128;

    struct Kept {
        StatementHandle statement;
        std::list<std::string>::iterator position;
        // The names of its columns, read again whenever SQLite has prepared it anew (after a
        // schema change, which may change what "*" stands for).
        ColumnNamesPtr columns;
        int prepared = 0;
        bool plain_read = false;  // a SELECT that changes nothing
    };

    // Consecutive reads of one connection share one read transaction, which the next statement
    // of any other kind, or the connection's return to its pool, ends. Each transaction of its
    // own would take SQLite's locks on the shared WAL index, which every connection of the
    // process queues on, and look at the file's size: for a page of a few reads that was a
    // good part of its time. A page's reads then see the data as of its first read, and every
    // change the page makes itself still comes after it, in a transaction of its own.
    void ShareSnapshotIf(bool plain_read) {
        if (!plain_read) {
            if (snapshot_open_) {
                snapshot_open_ = false;
                if (!StepOnce(commit_.get())) Fail(db_.get(), "COMMIT");
            }
            return;
        }
        // Inside the page's own transaction the reads are already together.
        if (snapshot_open_ || sqlite3_get_autocommit(db_.get()) == 0) return;
        if (!begin_) {
            begin_ = Prepare("BEGIN");
            commit_ = Prepare("COMMIT");
        }
        if (!StepOnce(begin_.get())) Fail(db_.get(), "BEGIN");
        snapshot_open_ = true;
    }

    StatementHandle Prepare(const char* sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            Fail(db_.get(), sql);
        return StatementHandle(raw);
    }

    static bool StepOnce(sqlite3_stmt* statement) noexcept {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        return rc == SQLITE_DONE;
    }

    // Only a SELECT (or WITH ... SELECT) may share: the other statements that SQLite calls
    // read-only include BEGIN, COMMIT and ATTACH, which a transaction would change or refuse.
    static bool IsPlainRead(sqlite3_stmt* statement) noexcept {
        if (sqlite3_stmt_readonly(statement) == 0) return false;
        const std::string_view text(sqlite3_sql(statement));
        return BeginsWithKeyword(text, "SELECT") || BeginsWithKeyword(text, "WITH");
    }

    // Runs the prepared statement to its end; it is reset afterwards, also on failure, so that
    // it holds no read transaction open.
    ResultData Step(Kept& kept, std::string_view sql) {
        sqlite3_stmt* const raw = kept.statement.get();
        struct Resetter {
            sqlite3_stmt* s;
            ~Resetter() { sqlite3_reset(s); }
        } resetter{raw};
        ResultData result;
        const sqlite3_int64 changes_before = sqlite3_total_changes64(db_.get());
        // The first step prepares the statement again when the schema changed, so the columns
        // are read after it.
        int rc = sqlite3_step(raw);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db_.get(), sql);
        const int columns = sqlite3_column_count(raw);
        result.has_columns = columns > 0;
        const int prepared = sqlite3_stmt_status(raw, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (!kept.columns || kept.prepared != prepared ||
            kept.columns->names.size() != static_cast<std::size_t>(columns)) {
            std::vector<std::string> names;
            names.reserve(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(raw, i));
            kept.columns = MakeColumnNames(std::move(names));
            kept.prepared = prepared;
        }
        result.columns = kept.columns;
        for (; rc != SQLITE_DONE; rc = sqlite3_step(raw)) {
            if (rc != SQLITE_ROW) Fail(db_.get(), sql);
            std::vector<Variant> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i) row.push_back(ColumnValue(raw, i));
            result.rows.push_back(std::move(row));
        }
        // The difference of the running total counts only what this statement changed (a
        // CREATE or a SELECT leaves it as it was, where sqlite3_changes would repeat the last).
        result.affected = sqlite3_total_changes64(db_.get()) - changes_before;
        return result;
    }

    void Keep(std::string sql, Kept kept) {
        if (statements_.size() >= kKeptStatements) {
            statements_.erase(order_.back());
            order_.pop_back();
        }
        order_.push_front(sql);
        kept.position = order_.begin();
        statements_.emplace(std::move(sql), std::move(kept));
    }

    // Finds a text without making a string of it. Not noexcept on purpose: the standard library
    // then keeps each text's hash, instead of hashing the texts it walks past again.
    struct TextHash {
        // NOLINTNEXTLINE(readability-identifier-naming): the name the standard library looks for
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    DbHandle db_;
    std::list<std::string> order_;  // most recently used first
    std::unordered_map<std::string, Kept, TextHash, std::equal_to<>> statements_;
    StatementHandle begin_;
    StatementHandle commit_;
    bool snapshot_open_ = false;  // reads' transaction begun by this backend
};

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, sql);
}

}  // namespace

std::unique_ptr<Backend> OpenSqlite(const std::string& path, OpenMode mode) {
    // Without this, every allocation of every connection would take the library's one
    // memory-statistics lock, and pages on different threads would queue on it.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::kCreate) {
        flags |= SQLITE_OPEN_CREATE;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        std::error_code ec;
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) {
        std::string message = raw ? sqlite3_errmsg(raw) : "out of memory";
        throw DbError(message + ": " + path, std::to_string(rc), {}, kSource);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // WAL lets readers go on while one page writes; NORMAL sync is the usual pairing with it.
    Exec(raw, "PRAGMA journal_mode=WAL");
    Exec(raw, "PRAGMA synchronous=NORMAL");
    return std::make_unique<SqliteBackend>(std::move(db));
}

}  // namespace zv::platform::db

// Connection: chooses the engine by the connection string and runs statements on it.
#include <atomic>
#include <utility>

#include "backend.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform::db {

namespace {
constexpr std::string_view kSqlitePrefix = "sqlite:";
constexpr const char* kSource = "Connection";

// Text that is not UTF-8 (a character cut short, bytes of another code page) would be kept as it
// is by SQLite and refused whole by PostgreSQL. Both engines get it with U+FFFD in place of each
// invalid byte, as the request reader decodes: the text itself, or the repair made in repaired.
std::string_view WellFormed(std::string_view sql, std::string& repaired) {
    bool valid = true;
    for (std::size_t pos = 0; valid && pos < sql.size();) {
        if (static_cast<unsigned char>(sql[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t at = pos;
        valid = NextCodePoint(sql, pos) != kReplacementChar || pos != at + 1;
    }
    if (valid) return sql;
    repaired.reserve(sql.size() + 8);
    for (std::size_t pos = 0; pos < sql.size();) AppendUtf8(repaired, NextCodePoint(sql, pos));
    return repaired;
}

std::atomic<uint64_t> data_generation{0};

// Whether the statement only reads: its first word is SELECT. Anything else (WITH, which may
// write, included) counts as a change.
bool OnlyReads(std::string_view sql) { return BeginsWithKeyword(sql, "SELECT"); }

// Counts a change once its statement has ended, whether it succeeded or not, so that a reader
// that started before it sees a different count afterwards.
struct CountChange {
    bool counts;
    ~CountChange() {
        if (counts) data_generation.fetch_add(1, std::memory_order_acq_rel);
    }
};
}  // namespace

bool BeginsWithKeyword(std::string_view sql, std::string_view keyword) noexcept {
    std::size_t i = 0;
    while (i < sql.size() &&
           (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n' || sql[i] == '('))
        ++i;
    const std::size_t n = keyword.size();
    if (sql.size() - i < n || !IEquals(sql.substr(i, n), keyword)) return false;
    if (sql.size() - i == n) return true;
    const char next = sql[i + n];
    return !((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') ||
             (next >= '0' && next <= '9') || next == '_');
}

uint64_t DataGeneration() noexcept { return data_generation.load(std::memory_order_acquire); }

Engine EngineOf(std::string_view connection_string) noexcept {
    if (connection_string.size() > kSqlitePrefix.size() &&
        IEquals(connection_string.substr(0, kSqlitePrefix.size()), kSqlitePrefix)) {
        return Engine::kSqlite;
    }
    for (std::string_view prefix :
         {std::string_view("postgresql://"), std::string_view("postgres://")}) {
        if (connection_string.size() >= prefix.size() &&
            IEquals(connection_string.substr(0, prefix.size()), prefix)) {
            return Engine::kPostgresql;
        }
    }
    return Engine::kNone;
}

std::string_view EngineName(Engine engine) noexcept {
    switch (engine) {
        case Engine::kSqlite:
            return "SQLite";
        case Engine::kPostgresql:
            return "PostgreSQL";
        case Engine::kNone:
            break;
    }
    return "none";
}

DbError::DbError(std::string message, std::string engine_code, std::string statement,
                 std::string source)
    : ComError(platform::err::kUnspecified, std::move(message), std::move(source)),
      engine_code_(std::move(engine_code)),
      statement_(std::move(statement)) {}

struct Connection::Impl {
    std::unique_ptr<Backend> backend;
    Engine engine = Engine::kNone;
    std::string connection_string;
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

void Connection::Open(std::string_view connection_string, OpenMode mode) {
    if (impl_->backend) throw ComError(err::kObjectOpen, "对象打开时，不允许操作。", kSource);
    const Engine engine = EngineOf(connection_string);
    switch (engine) {
        case Engine::kSqlite:
            impl_->backend =
                OpenSqlite(std::string(connection_string.substr(kSqlitePrefix.size())), mode);
            break;
        case Engine::kPostgresql:
            impl_->backend = OpenPostgresql(std::string(connection_string));
            break;
        case Engine::kNone:
            throw ComError(platform::err::kUnspecified,
                           "连接字符串没有指明数据库 (应为 sqlite:路径 或 postgresql://...)",
                           kSource);
    }
    impl_->engine = engine;
    impl_->connection_string = std::string(connection_string);
}

bool Connection::IsOpen() const noexcept { return impl_->backend != nullptr; }

Engine Connection::EngineKind() const noexcept { return impl_->engine; }

void Connection::Close() noexcept {
    impl_->backend.reset();
    impl_->engine = Engine::kNone;
    impl_->connection_string.clear();
}

const std::string& Connection::ConnectionString() const noexcept {
    return impl_->connection_string;
}

bool Connection::ResetForReuse() noexcept {
    return impl_->backend && impl_->backend->ResetForReuse();
}

ResultData Connection::Run(std::string_view sql) {
    if (!impl_->backend) throw ComError(err::kObjectClosed, "对象关闭时，不允许操作。", kSource);
    // Both engines would stop reading the text at a NUL and run what came before it.
    if (sql.find('\0') != std::string_view::npos) {
        throw DbError("语句中含有 NUL 字符", {}, std::string(sql),
                      std::string(EngineName(impl_->engine)));
    }
    std::string repaired;
    const CountChange change{!OnlyReads(sql)};
    return impl_->backend->Run(WellFormed(sql, repaired));
}

RecordsetPtr Connection::Execute(std::string_view sql, Variant* affected, int32_t options) {
    ResultData data = Run(sql);
    if (affected) *affected = Variant::FromInt64(data.affected);
    if (options != kOptionUnspecified && (options & kExecuteNoRecords) != 0) return nullptr;
    return std::make_shared<Recordset>(std::move(data));
}

}  // namespace zv::platform::db

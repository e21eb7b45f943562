// The PostgreSQL engine through libpq: one PGconn per connection, standard-conforming strings on
// (so that doubling quotes is the only escape a text literal needs), values typed by column OID.
#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>

#include "backend.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform::db {

namespace {

constexpr const char* kSource = "PostgreSQL";

// Type OIDs of the built-in types (pg_type.h), so that the server headers are not needed.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

struct ConnCloser {
    void operator()(PGconn* conn) const noexcept { PQfinish(conn); }
};
struct ResultClearer {
    void operator()(PGresult* res) const noexcept { PQclear(res); }
};
using ConnHandle = std::unique_ptr<PGconn, ConnCloser>;
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;

std::string TrimMessage(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

bool IsWordByte(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
           b == '$' || b >= 0x80;
}

// LIKE compares letters without regard to case in SQLite (ASCII letters) and with it here: the
// word LIKE standing outside quotes and comments is sent as ILIKE, so that a search finds the
// same rows on both engines. The system writes no E'' strings and no dollar quotes.
std::string CaseBlindLike(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        std::size_t j = i + 1;
        if (c == '\'' || c == '"') {
            // To the closing quote; a doubled quote stays inside.
            for (; j < n; ++j) {
                if (sql[j] != c) continue;
                if (j + 1 < n && sql[j + 1] == c) {
                    ++j;
                    continue;
                }
                ++j;
                break;
            }
        } else if (c == '-' && j < n && sql[j] == '-') {
            while (j < n && sql[j] != '\n') ++j;
        } else if (c == '/' && j < n && sql[j] == '*') {
            const std::size_t close = sql.find("*/", j + 1);
            j = close == std::string_view::npos ? n : close + 2;
        } else if (IsWordByte(c)) {
            while (j < n && IsWordByte(sql[j])) ++j;
            if (IEquals(sql.substr(i, j - i), "LIKE")) {
                out += "ILIKE";
                i = j;
                continue;
            }
        }
        out.append(sql.substr(i, j - i));
        i = j;
    }
    return out;
}

// Notices ("table already exists, skipping") are not errors and are not shown.
void IgnoreNotice(void* /*arg*/, const char* /*message*/) noexcept {}

Variant FieldValue(const PGresult* res, int row, int col, Oid type) {
    if (PQgetisnull(res, row, col)) return Variant(kDbNull);
    const char* text = PQgetvalue(res, row, col);
    const auto len = static_cast<std::size_t>(PQgetlength(res, row, col));
    switch (type) {
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
        case kOidOid: {
            int64_t v = 0;
            std::from_chars(text, text + len, v);
            return Variant::FromInt64(v);
        }
        case kFloat4Oid:
        case kFloat8Oid:
        case kNumericOid: {
            double d = 0;
            const auto r = std::from_chars(text, text + len, d);
            if (r.ec != std::errc()) d = std::strtod(text, nullptr);  // "NaN", "Infinity"
            return Variant(d);
        }
        case kBoolOid:
            return Variant(len > 0 && text[0] == 't');
        case kByteaOid: {
            std::size_t size = 0;
            unsigned char* raw =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
            if (!raw) return Variant(Bytes{});
            Bytes bytes(raw, raw + size);
            PQfreemem(raw);
            return Variant(std::move(bytes));
        }
        default:
            return Variant(std::string(text, len));
    }
}

class PostgresBackend final : public Backend {
public:
    explicit PostgresBackend(ConnHandle conn) : conn_(std::move(conn)) {}

    ResultData Run(std::string_view sql) override {
        const std::string text = CaseBlindLike(sql);
        // The extended protocol takes exactly one statement: the server refuses text holding a
        // second one before any of it runs.
        if (!PQsendQueryParams(conn_.get(), text.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                               0)) {
            throw DbError(TrimMessage(PQerrorMessage(conn_.get())), {}, text, kSource);
        }
        ResultData result;
        bool have_rows = false;
        std::string error;
        std::string error_code;
        bool ran = false;
        // Every result must be taken before the connection is free again, errors included.
        while (PGresult* raw = PQgetResult(conn_.get())) {
            ResultHandle res(raw);
            switch (PQresultStatus(raw)) {
                case PGRES_TUPLES_OK:
                    ran = true;
                    if (!have_rows) {
                        have_rows = true;
                        Take(raw, result);
                    }
                    break;
                case PGRES_COMMAND_OK: {
                    ran = true;
                    const char* n = PQcmdTuples(raw);
                    if (n && *n) result.affected += std::strtoll(n, nullptr, 10);
                    break;
                }
                case PGRES_EMPTY_QUERY:
                    break;
                default:
                    if (error.empty()) {
                        const char* primary = PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY);
                        error =
                            primary ? std::string(primary) : TrimMessage(PQresultErrorMessage(raw));
                        const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
                        error_code = state ? state : "";
                        if (error.empty()) error = TrimMessage(PQerrorMessage(conn_.get()));
                    }
                    break;
            }
        }
        if (!error.empty()) throw DbError(error, error_code, text, kSource);
        if (!ran) throw DbError("没有要执行的语句", "42601", text, kSource);
        return result;
    }

    bool ResetForReuse() noexcept override {
        if (PQstatus(conn_.get()) != CONNECTION_OK) return false;
        switch (PQtransactionStatus(conn_.get())) {
            case PQTRANS_IDLE:
                return true;
            case PQTRANS_INTRANS:
            case PQTRANS_INERROR: {
                ResultHandle res(PQexec(conn_.get(), "ROLLBACK"));
                return res && PQresultStatus(res.get()) == PGRES_COMMAND_OK &&
                       PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
            }
            default:
                return false;  // a command still running, or the connection broken
        }
    }

private:
    static void Take(const PGresult* res, ResultData& into) {
        const int fields = PQnfields(res);
        const int rows = PQntuples(res);
        into.has_columns = true;
        std::vector<Oid> types;
        std::vector<std::string> names;
        for (int c = 0; c < fields; ++c) {
            names.emplace_back(PQfname(res, c));
            types.push_back(PQftype(res, c));
        }
        into.columns = MakeColumnNames(std::move(names));
        into.rows.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<Variant> row;
            row.reserve(static_cast<std::size_t>(fields));
            for (int c = 0; c < fields; ++c)
                row.push_back(FieldValue(res, r, c, types[static_cast<std::size_t>(c)]));
            into.rows.push_back(std::move(row));
        }
    }

    ConnHandle conn_;
};

}  // namespace

std::unique_ptr<Backend> OpenPostgresql(const std::string& conninfo) {
    // The string is expanded as a URI; the client encoding given after it wins over the URI's.
    const char* const keys[] = {"dbname", "client_encoding", "fallback_application_name", nullptr};
    const char* const values[] = {conninfo.c_str(), "UTF8", "zavio", nullptr};
    ConnHandle conn(PQconnectdbParams(keys, values, 1));
    if (!conn) throw DbError("out of memory", {}, {}, kSource);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw DbError(TrimMessage(PQerrorMessage(conn.get())), "08001", {}, kSource);
    }
    PQsetNoticeProcessor(conn.get(), IgnoreNotice, nullptr);
    auto backend = std::make_unique<PostgresBackend>(std::move(conn));
    // Quotes doubled are then the only escape in a literal: a backslash stays a backslash.
    backend->Run("SET standard_conforming_strings = on");
    return backend;
}

}  // namespace zv::platform::db

// The schema file, the "Zavio.Table" array and the CREATE statements built from it, the dialect
// check of the server's start and the database that `zavio init` makes.
#include "zv/runtime/schema.hpp"

#include <random>
#include <utility>

#include "zv/platform/clock.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/database.hpp"
#include "zv/runtime/table.hpp"

namespace zv::runtime {

using platform::ComError;
using platform::Variant;
namespace db = platform::db;

namespace {

// Turns a line-based schema text into table definitions, and these into the table array or into
// CREATE statements. ParseSchema cuts each line with Tokenize and checks it on the spot, so the
// later steps can rely on unique names, known index columns and defaults that fit their type.
// CreateDatabase runs what CreateStatements returns and then adds the guest and the first
// administrator; both the statements and these rows skip what is already there. CheckDialect and
// GeneratePassword stand apart and use no schema.
constexpr const char* kSource = "Schema";
constexpr const char* kSuperGroupName = "超级管理员";
// Status 1 and every one of the 47 flags granted: the power string of the super administrator.
const std::string kSuperPower = "11" + std::string(17, '0') + std::string(47, '1');

// Names go into the CREATE statements unquoted, so only ASCII letters, digits and underscores
// pass, with no digit in front.
bool IsIdentifier(std::string_view s) noexcept {
    if (s.empty() || s.size() > 60) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Does not return, so callers can use a checked value right after the call without an else branch.
[[noreturn]] void Bad(int line, const std::string& what) {
    throw ComError(platform::err::kInvalidCall,
                   std::string(kSchemaFile) + " line " + std::to_string(line) + ": " + what,
                   kSource);
}

struct Token {
    std::string text;
    // Tells the empty text '' from a missing one, and a quoted 'table' from the keyword.
    bool quoted = false;
};

// Splits a line at blanks; a quoted text ('' inside for a quote) is one token; "#" starts a
// comment.
std::vector<Token> Tokenize(std::string_view line, int line_no) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Lines are cut at the line feed only, so the carriage return of a CRLF file arrives here
        // and counts as a blank.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '\'') {
            Token t{"", true};
            ++i;
            for (;;) {
                if (i >= line.size()) Bad(line_no, "unterminated quoted text");
                if (line[i] == '\'') {
                    // A doubled quote stands for one and does not end the text: 'it''s' becomes
                    // it's. A # inside the quotes is ordinary text.
                    if (i + 1 < line.size() && line[i + 1] == '\'') {
                        t.text.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text.push_back(line[i++]);
            }
            out.push_back(std::move(t));
        } else {
            Token t;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '#') {
                t.text.push_back(line[i++]);
            }
            out.push_back(std::move(t));
        }
    }
    return out;
}

// Empty parts are kept: "A,,B" gives three entries. ParseSchema then refuses the empty one as an
// unknown column.
std::vector<std::string> SplitColumns(const std::string& list) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = list.find(',', pos);
        out.push_back(
            list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) return out;
        pos = comma + 1;
    }
}

std::string Quote(std::string_view text) { return "'" + platform::Replace(text, "'", "''") + "'"; }

std::string DefaultLiteral(const ColumnDef& c) {
    if (IsWholeNumberType(c.type)) return std::to_string(c.default_value.AsInt32());
    // Goes by the kind of value ParseSchema stored, not by the column type: a numeric type that it
    // treats as text, and so stores as a string, gets a quoted default.
    if (c.default_value.Type() == platform::VarType::kDouble)
        return platform::DoubleToText(c.default_value.AsDouble());
    return Quote(c.default_value.AsString());
}

// The declared type only sets an affinity in SQLite, so three names are enough; a length is
// enforced separately, by the CHECK in CreateStatements.
std::string SqliteType(int32_t type) {
    if (IsWholeNumberType(type) || type == 11 || type == 17 || type == 18 || type == 19 ||
        type == 21)
        return "INTEGER";
    if (type == 4 || type == 5) return "REAL";
    return "TEXT";
}

// PostgreSQL has no unsigned integers, so the unsigned ADO types take a wider signed one: 17
// becomes smallint, 18 integer and 19 bigint.
std::string PostgresType(int32_t type) {
    switch (type) {
        case 2:
        case 16:
        case 17:
        case 11:  // flags are whole numbers here, never booleans
            return "smallint";
        case 3:
        case 18:
            return "integer";
        case 19:
        case 20:
        case 21:
            return "bigint";
        case 4:
            return "real";
        case 5:
            return "double precision";
        default:
            return "text";
    }
}

// IF NOT EXISTS compares index names alone, so the name carries the table, the columns and the
// uniqueness: a unique index on A,B of table T is UX_T_A_B. Changing the column list gives a new
// name, and the new index is made beside the old one.
std::string IndexName(const TableDef& t, const IndexDef& ix) {
    std::string name = (ix.unique ? "UX_" : "IX_") + t.name;
    for (const auto& c : ix.columns) name += "_" + c;
    return name;
}

// Upper-case hex digits are refused too; the digest is stored just as it was given.
bool ValidPasswordDigest(std::string_view s) noexcept {
    if (s.size() != 32) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

int64_t FirstInteger(db::Connection& c, const std::string& sql) {
    db::RecordsetPtr rs = c.Execute(EscapeKatakana(sql));
    int64_t n = 0;
    if (rs && !rs->Eof()) {
        const Variant& v = rs->Field(0);
        // An aggregate such as MIN over no rows returns one row holding NULL, which counts as 0
        // like a missing row.
        if (!v.IsNull()) n = static_cast<int64_t>(platform::CDbl(v));
    }
    return n;
}

}  // namespace

// Ignores letter case, so names differing only in case count as duplicates in ParseSchema. The
// pointer leads into the vector and is good only until that grows.
const ColumnDef* TableDef::Column(std::string_view column) const noexcept {
    for (const auto& c : columns) {
        if (platform::IEquals(c.name, column)) return &c;
    }
    return nullptr;
}

const TableDef* Schema::Table(std::string_view table) const noexcept {
    for (const auto& t : tables) {
        if (platform::IEquals(t.name, table)) return &t;
    }
    return nullptr;
}

Schema ParseSchema(std::string_view text) {
    Schema schema;
    TableDef* table = nullptr;
    int line_no = 0;
    std::size_t pos = 0;
    // A last line without a line feed is still read, because the end is marked by size + 1. A text
    // that ends in a line feed yields one more empty line, which is skipped.
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++line_no;
        const std::vector<Token> t = Tokenize(line, line_no);
        if (t.empty()) continue;
        const std::string& word = t[0].text;
        if (!t[0].quoted && word == "table") {
            if (t.size() != 2 || !IsIdentifier(t[1].text)) Bad(line_no, "expected: table NAME");
            if (schema.Table(t[1].text)) Bad(line_no, "table " + t[1].text + " defined twice");
            schema.tables.push_back(TableDef{t[1].text, {}, {}});
            // Adding a table may move all the earlier ones in memory, so the pointer is taken anew
            // after each push_back.
            table = &schema.tables.back();
            continue;
        }
        if (!table) Bad(line_no, "a column or index before the first table");
        if (!t[0].quoted && (word == "index" || word == "unique")) {
            if (t.size() != 2) Bad(line_no, "expected: " + word + " COLUMN[,COLUMN...]");
            IndexDef ix{SplitColumns(t[1].text), word == "unique"};
            for (const auto& c : ix.columns) {
                // Only columns read so far are known, so an index line has to follow the columns
                // it names.
                if (!table->Column(c)) Bad(line_no, "index on unknown column " + c);
            }
            table->indexes.push_back(std::move(ix));
            continue;
        }
        // A line such as Name 202(64) '' has three tokens, and the fourth can only be identity.
        // Since table, index and unique are taken as keywords above, no column can have these
        // names in lower case.
        if (t.size() < 3 || t.size() > 4 || t[0].quoted || t[1].quoted || !IsIdentifier(word)) {
            Bad(line_no, "expected: COLUMN TYPE DEFAULT [identity]");
        }
        if (table->Column(word)) Bad(line_no, "column " + word + " defined twice");
        ColumnDef c;
        c.name = word;
        // "202(64)": the type and the most characters the column holds.
        std::string_view type_text = t[1].text;
        std::string_view length_text;
        if (const std::size_t open = type_text.find('('); open != std::string_view::npos) {
            if (type_text.back() != ')') Bad(line_no, "expected: TYPE(LENGTH)");
            // For "202(64)" the bracket is at 3 and the length is 7 - 3 - 2 = 2 characters, "64";
            // the type is then cut to "202".
            length_text = type_text.substr(open + 1, type_text.size() - open - 2);
            type_text = type_text.substr(0, open);
        }
        const auto type = platform::ParseNumber(type_text);
        // Comparing with the truncated value refuses fractions: 3.5 becomes 3 and no longer
        // matches.
        if (!type || *type != static_cast<double>(static_cast<int32_t>(*type)) || *type < 0) {
            Bad(line_no, "the type must be an ADO type number");
        }
        c.type = static_cast<int32_t>(*type);
        if (t[1].text.find('(') != std::string::npos) {
            const auto length = platform::ParseNumber(length_text);
            if (IsWholeNumberType(c.type) || c.type == kAdoDouble)
                Bad(line_no, "only a text column has a length");
            // The upper bound is the longest varchar(n) that PostgreSQL accepts, so a length that
            // passes here also works in its CREATE TABLE.
            if (!length || *length < 1 || *length > 10485760 ||
                *length != static_cast<double>(static_cast<int32_t>(*length))) {
                Bad(line_no, "the length must be a whole number from 1 to 10485760");
            }
            c.length = static_cast<int32_t>(*length);
        }
        if (IsWholeNumberType(c.type) || c.type == kAdoDouble) {
            // A quoted number such as '5' is refused here, just as bare text is for a text column,
            // so the two kinds of default cannot be mixed up.
            const auto number = t[2].quoted ? std::nullopt : platform::ParseNumber(t[2].text);
            if (!number) Bad(line_no, "the default of a numeric column must be a number");
            if (IsWholeNumberType(c.type)) {
                c.default_value = Variant(platform::RoundToLong(*number));
            } else {
                c.default_value = Variant(*number);
            }
        } else {
            // Asking for quotes also catches a forgotten default: in Name 202 identity the last
            // word would otherwise be taken as the default text.
            if (!t[2].quoted)
                Bad(line_no, "the default of a text column must be quoted ('' for none)");
            c.default_value = Variant(t[2].text);
        }
        if (t.size() == 4) {
            if (t[3].quoted || t[3].text != "identity") Bad(line_no, "unknown word " + t[3].text);
            if (!IsWholeNumberType(c.type))
                Bad(line_no, "only a whole-number column can be numbered");
            // The numbered column becomes the PRIMARY KEY in CreateStatements, and a table can
            // have only one of those.
            for (const auto& other : table->columns) {
                if (other.identity) Bad(line_no, "a table has one numbered key");
            }
            c.identity = true;
        }
        table->columns.push_back(std::move(c));
    }
    // This can be checked only at the end, since a table's columns stand on the lines after its
    // name.
    for (const auto& t : schema.tables) {
        if (t.columns.empty())
            throw ComError(platform::err::kInvalidCall, "table " + t.name + " has no columns",
                           kSource);
    }
    return schema;
}

Schema LoadSchema(const std::string& path) {
    const auto text = platform::fs::ReadFile(path);
    if (!text)
        throw ComError(platform::err::kFileNotFound, "schema file not found: " + path, kSource);
    return ParseSchema(*text);
}

platform::Array BuildTableArray(const Schema& schema) {
    const auto n = static_cast<int32_t>(schema.tables.size());
    // The bounds are the highest indexes, not sizes: {n - 1, 1} makes n rows of two cells, the
    // table name at 0 and its columns at 1.
    platform::Array tables = platform::Array::WithBounds({n - 1, 1});
    for (int32_t i = 0; i < n; ++i) {
        const TableDef& t = schema.tables[static_cast<std::size_t>(i)];
        platform::Array columns;
        for (const auto& c : t.columns) {
            // Each column is a triple of upper-case name, type and default; its length and whether
            // it is numbered are not passed on.
            columns.Push(Variant(platform::Array{Variant(platform::UCase(c.name)), Variant(c.type),
                                                 c.default_value}));
        }
        tables(i, 0) = Variant(t.name);
        tables(i, 1) = Variant(std::move(columns));
    }
    return tables;
}

std::vector<std::string> CreateStatements(const Schema& schema, db::Engine engine) {
    if (engine == db::Engine::kNone) {
        throw ComError(platform::err::kInvalidCall, "no database engine to create the tables for",
                       kSource);
    }
    const bool pg = engine == db::Engine::kPostgresql;
    std::vector<std::string> out;
    for (const auto& t : schema.tables) {
        // A table that already exists is left as it is, so a column added to the schema later does
        // not reach it through this statement.
        std::string sql = "CREATE TABLE IF NOT EXISTS " + t.name + " (";
        bool first = true;
        for (const auto& c : t.columns) {
            if (!first) sql += ", ";
            first = false;
            sql += c.name + " ";
            if (c.identity) {
                // BY DEFAULT lets an INSERT bring its own key, which ALWAYS would refuse. SQLite
                // allows AUTOINCREMENT only on a column declared exactly INTEGER PRIMARY KEY, so
                // the column's own type is not used there.
                sql += pg ? PostgresType(c.type) + " GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                          : "INTEGER PRIMARY KEY AUTOINCREMENT";
            } else {
                // A text column Name of length 64 with an empty default becomes Name varchar(64)
                // DEFAULT '' in PostgreSQL and Name TEXT DEFAULT '' CHECK (length(Name) <= 64) in
                // SQLite.
                const std::string length = std::to_string(c.length);
                if (c.length > 0 && pg) {
                    sql += "varchar(" + length + ") DEFAULT " + DefaultLiteral(c);
                } else {
                    sql += (pg ? PostgresType(c.type) : SqliteType(c.type)) + " DEFAULT " +
                           DefaultLiteral(c);
                    // SQLite keeps any length in a TEXT column; the check refuses what PostgreSQL
                    // refuses.
                    if (c.length > 0) sql += " CHECK (length(" + c.name + ") <= " + length + ")";
                }
            }
        }
        sql += ")";
        out.push_back(std::move(sql));
        // The indexes come after their own table in the list, because the statements are run in
        // this order and an index needs its table.
        for (const auto& ix : t.indexes) {
            std::string list;
            for (const auto& c : ix.columns) list += (list.empty() ? "" : ",") + c;
            out.push_back(std::string(ix.unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") +
                          " IF NOT EXISTS " + IndexName(t, ix) + " ON " + t.name + " (" + list +
                          ")");
        }
    }
    return out;
}

// An empty result means that the engine can run the dialect; any other result is the message to
// show. Both engines page with LIMIT, so 3 is the only number that passes.
std::string CheckDialect(int32_t data_type, std::string_view connection_string) {
    const db::Engine engine = db::EngineOf(connection_string);
    if (engine == db::Engine::kNone) {
        return "Zavio.Connection names no database: it must be sqlite:PATH or a postgresql:// "
               "address";
    }
    const std::string engine_name(db::EngineName(engine));
    const std::string code = std::to_string(data_type);
    switch (data_type) {
        case 3:
            return {};
        case 0:
        case 1:
            return "Zavio.DataType " + code + " writes SELECT TOP, which " + engine_name +
                   " cannot run; set Zavio.DataType to 3 (LIMIT)";
        case 2:
            return "Zavio.DataType 2 pages with ROWNUM, which " + engine_name +
                   " cannot run; set Zavio.DataType to 3 (LIMIT)";
        default:
            return "Zavio.DataType " + code + " names no SQL dialect (0 to 3); " + engine_name +
                   " runs dialect 3 (LIMIT)";
    }
}

InitResult CreateDatabase(std::string_view connection_string, const Schema& schema,
                          const FirstAdmin& admin) {
    // Name and digest are checked before the connection is opened in create mode, so a refused
    // administrator leaves no new database behind. A name of blanks alone counts as none.
    const std::string admin_name = platform::Trim(admin.name);
    if (admin_name.empty())
        throw ComError(platform::err::kInvalidCall, "the first administrator needs a name",
                       kSource);
    if (!ValidPasswordDigest(admin.passwd)) {
        throw ComError(
            platform::err::kInvalidCall,
            "the first administrator's password must be given in its stored form (32 hex digits)",
            kSource);
    }
    InitResult result;
    db::Connection c;
    c.Open(connection_string, db::OpenMode::kCreate);
    // A statement is listed only after it has run, and in its form before EscapeKatakana; one that
    // throws ends the whole call.
    auto run = [&](const std::string& sql) {
        c.Execute(EscapeKatakana(sql), nullptr, db::kCmdText | db::kExecuteNoRecords);
        result.statements.push_back(sql);
    };
    for (const auto& sql : CreateStatements(schema, c.EngineKind())) run(sql);

    const int64_t now = platform::Now().seconds - 8 * 3600;  // Timeval: from 1970-01-01 08:00:00
    // The guest is looked up by its fixed id, so a second run adds no other. A schema without this
    // table skips the step.
    if (schema.Table("ZAVIO_USER") &&
        FirstInteger(c, "SELECT COUNT(*) FROM ZAVIO_USER WHERE UserId=" +
                            std::to_string(kGuestUserId)) == 0) {
        run("INSERT INTO ZAVIO_USER (UserId,Nick,Mobile,Status) VALUES (" +
            std::to_string(kGuestUserId) + ",'游客','99910000000',999)");
        result.guest_created = true;
    }
    // Any existing administrator stops this step, whatever the name, so a second run with another
    // name creates nobody and admin_created keeps its initial value.
    if (schema.Table("ZAVIO_ADMIN") && schema.Table("ZAVIO_ADMIN_GROUP") &&
        FirstInteger(c, "SELECT COUNT(*) FROM ZAVIO_ADMIN") == 0) {
        const std::string group_where =
            " FROM ZAVIO_ADMIN_GROUP WHERE Name=" + Quote(kSuperGroupName);
        if (FirstInteger(c, "SELECT COUNT(*)" + group_where) == 0) {
            run("INSERT INTO ZAVIO_ADMIN_GROUP (Name,Intro,Power) VALUES (" +
                Quote(kSuperGroupName) + ",''," + Quote(kSuperPower) + ")");
        }
        // The database gives the group its number, so it is read back by name, whether the group
        // was just added or already there. MIN settles on one if several groups have the name.
        const int64_t group_id = FirstInteger(c, "SELECT MIN(SeqId)" + group_where);
        run("INSERT INTO ZAVIO_ADMIN (Name,Passwd,Power,LoginCount,GroupId,Forbid,Intime,Outime) "
            "VALUES (" +
            Quote(admin_name) + "," + Quote(admin.passwd) + "," + Quote(kSuperPower) + ",0," +
            std::to_string(group_id) + ",0," + std::to_string(now) + ",0)");
        result.admin_created = true;
    }
    c.Close();
    return result;
}

std::string GeneratePassword(std::size_t length) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";  // no look-alike 0/O, 1/l/I
    std::random_device source;
    // Both ends of the range are included, hence size - 1: the 57 characters have indexes 0 to 56.
    // Each is equally likely, which a plain remainder of a random number would not ensure.
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) out.push_back(kAlphabet[pick(source)]);
    return out;
}

}  // namespace zv::runtime

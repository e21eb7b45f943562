// The site's table schema, defined once in the site root's config/schema.txt: from it the server
// builds the "Zavio.Table" array and the CREATE statements of either engine, checks that the
// configured dialect runs on its database, and makes a new database for `zavio init`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zv/platform/db.hpp"
#include "zv/platform/variant.hpp"
#include "zv/runtime/export.hpp"

namespace zv::runtime {

// The schema file, relative to the site root.
inline constexpr const char* kSchemaFile = "config/schema.txt";

struct ColumnDef {
    std::string name;  // as written in the file (the array holds it upper-cased)
    int32_t type = 0;  // ADO type number
    // The most characters a text column holds ("202(64)" in the file); 0 for no limit. Either
    // engine refuses a longer value: PostgreSQL by the column's type, SQLite by a CHECK.
    int32_t length = 0;
    platform::Variant default_value;
    bool identity = false;  // the key the database numbers
};

struct IndexDef {
    std::vector<std::string> columns;
    bool unique = false;
};

struct ZV_RUNTIME_API TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
    const ColumnDef* Column(std::string_view column) const noexcept;  // any letter case
};

struct ZV_RUNTIME_API Schema {
    std::vector<TableDef> tables;
    const TableDef* Table(std::string_view table) const noexcept;  // any letter case
};

// Parses the text of a schema file; a mistake raises a ComError that names the line.
ZV_RUNTIME_API Schema ParseSchema(std::string_view text);
// Reads and parses the file; a missing file raises a ComError.
ZV_RUNTIME_API Schema LoadSchema(const std::string& path);

// The value of "Zavio.Table": a (table, 2) array of the name and the column definitions, each
// an array of the upper-case name, the ADO type number and the default.
ZV_RUNTIME_API platform::Array BuildTableArray(const Schema& schema);

// CREATE TABLE and CREATE INDEX statements (IF NOT EXISTS) for the engine, tables in file order.
ZV_RUNTIME_API std::vector<std::string> CreateStatements(const Schema& schema,
                                                         platform::db::Engine engine);

// "" when the database that the connection string names can run the SQL dialect; otherwise the
// reason, as a sentence for the start-up error.
ZV_RUNTIME_API std::string CheckDialect(int32_t data_type, std::string_view connection_string);

// The member that stands for every visitor who has not logged in.
inline constexpr int32_t kGuestUserId = 10000000;

struct FirstAdmin {
    std::string name = "admin";
    // The stored form of the password: its MD5 digest as 32 lower-case hex digits (GetMD5).
    std::string passwd;
};

struct InitResult {
    std::vector<std::string> statements;  // what was run, in order
    bool guest_created = false;
    bool admin_created = false;
};

// Makes the database (the SQLite file and its folder too): every table and index, the guest
// member when absent, and, when the site has no administrator yet, the super administrator
// group and the first administrator in it. Running it again adds only what is missing.
ZV_RUNTIME_API InitResult CreateDatabase(std::string_view connection_string, const Schema& schema,
                                         const FirstAdmin& admin);

// A password of letters and digits from the system's random source, for `zavio init` to print.
ZV_RUNTIME_API std::string GeneratePassword(std::size_t length = 16);

}  // namespace zv::runtime

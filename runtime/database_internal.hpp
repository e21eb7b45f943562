// The kernel procedures through which every statement of a page reaches its one connection.
#pragma once

#include <string>
#include <string_view>

#include "zv/platform/db.hpp"
#include "zv/platform/variant.hpp"

namespace zv::runtime {

// Opens the page's connection from "Zavio.Connection" unless it is open; a failure only leaves
// the connected flag clear, so the next query tries again with a fresh connection object.
void OpenConnection();

// OpenConnection, the katakana escape, then the connection's execute.
platform::db::RecordsetPtr ExecuteQuery(std::string_view sql, platform::Variant* affected,
                                        int32_t options);

// UnescapeKatakana into the given string, whose buffer is reused; text must not lie in it.
void UnescapeKatakanaTo(std::string_view text, std::string& out);

// The table's column definitions in a version of the "Zavio.Table" setting; empty when absent.
platform::Variant TableSchemaIn(const platform::Variant& all, std::string_view name);

// The page's connection (opened), for the paged query that opens its own recordset on it.
platform::db::Connection& PageConnection();

}  // namespace zv::runtime

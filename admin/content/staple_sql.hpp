// The statements of the section tree that differ between the SQL dialects: the subtree test of a
// Mark path, the pass that rebuilds section Marks from their parents, and the copy of the
// sections' Marks into their contents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zv/platform/variant.hpp"

namespace zv::admin::staple_sql {

// A value as SQL text: between quotes with quotes doubled, or as a bare number (ToLng).
std::string Quoted(const platform::Variant& v);
std::string Number(const platform::Variant& v);

// "column='m' Or PREFIX='m_'": the row of Mark m and every row below it. The prefix is
// LEFT(column,n) in dialects 0 and 1 and SUBSTR(column,1,n) in 2 and 3 (SQLite has no LEFT).
std::string SubtreeCondition(int16_t dialect, std::string_view mark,
                             std::string_view column = "Mark");
// Only the rows strictly below m: "PREFIX='m_'".
std::string BelowCondition(int16_t dialect, std::string_view mark,
                           std::string_view column = "Mark");

// One pass over ZAVIO_STAPLE: every row whose parent row exists and whose Mark is not the
// parent's Mark, "_" and its own id gets that Mark. The rows it changes are those still wrong, so
// passes are repeated until one changes nothing.
std::string RebuildMarksStatement(int16_t dialect);

// Every content below the old Mark gets the Mark of its own section (when that section exists).
std::string ContentMarksStatement(int16_t dialect, std::string_view old_mark);

}  // namespace zv::admin::staple_sql

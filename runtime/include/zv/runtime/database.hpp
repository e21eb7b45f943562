// The katakana escape of every statement the kernel sends, and the table schema lookup.
#pragma once

#include <string>
#include <string_view>

#include "zv/platform/variant.hpp"
#include "zv/runtime/export.hpp"

namespace zv::runtime {

// Each of the 26 voiced and semi-voiced katakana of the escape table replaced by its token
// "Jn0;" to "Jn25;".
ZV_RUNTIME_API std::string EscapeKatakana(std::string_view text);
// Each token "Jn0;" to "Jn25;" (exactly so written) replaced by its letter.
ZV_RUNTIME_API std::string UnescapeKatakana(std::string_view text);

// The column definitions of the table in "Zavio.Table" (names compared in upper case), or the
// empty value when the schema has no such table.
ZV_RUNTIME_API platform::Variant GetTableSchema(std::string_view name);

}  // namespace zv::runtime

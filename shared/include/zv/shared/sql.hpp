// The database procedures every component shares: statements without rows, existence tests,
// first values, quote doubling, statement templates, the dialect-aware SELECT builder, section rows
// by id or title, member level names and the dialect code. They reach the database through the
// kernel held in this deliverable's KernelState (target zv_shared_db).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "zv/platform/variant.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::shared {

// The template with each "$(Name)" of the list replaced by its value in one pass, so that a value
// holding a placeholder is never filled again; a placeholder the list lacks stays as it is.
std::string FillTemplate(std::string_view text,
                         std::initializer_list<std::pair<std::string_view, std::string>> values);
// The kernel's Execute with options 129 (command text, no records); nothing is read back.
void ExecuteSQL(std::string_view sql);
// Every "'" doubled; callers put the quotes around the result.
std::string QuoteSQL(std::string_view text);
// True when the query returns a row; the recordset is closed.
bool RecordExists(std::string_view sql);
// The first field of the first row as text; "" for no row or a null value.
std::string GetFirstValue(std::string_view sql);
// A SELECT of at most count rows in the dialect of KernelEnv().data_type; "" for an unknown one.
std::string BuildSelect(int16_t count, std::string_view column, std::string_view table,
                        std::string_view where, std::string_view group, std::string_view order);
// A ZAVIO_STAPLE row: mode 0 by id (key read with ToLng), mode 1 by title under the parent
// follow. A row object is returned whether or not a section was found (schema defaults then).
std::shared_ptr<runtime::ITable> GetStaple(const platform::Variant& key, int32_t follow,
                                           int16_t mode);
// The display name of a member level; "" for a number that is no level.
std::string GetUserGroupName(int32_t level);
// ToInt of the Application entry "Zavio.DataType"; 0 when absent or not numeric.
int16_t GetDataType();

}  // namespace zv::shared

// The rows an administrator ticked in a member, order or handset list, as the console's scripts
// post them: one form field of keys joined by ",".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::admin {

// The keys of the list, in the posted order. An element that is empty, no number, outside 32
// bits, or 0 and below names no row and is left out: 0 stands for the site and for all members
// in the message table, so it must never reach a statement.
std::vector<int32_t> SelectedIds(std::string_view posted);

// A field of the posted url-encoded form, as the host decodes it.
std::string PostedField(std::string_view name);
// A parameter of the query string as a whole number, 0 when it is none (or lies beyond 32 bits).
int32_t QueryNumber(std::string_view name);

}  // namespace zv::admin

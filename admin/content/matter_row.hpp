// The media-library row as every writer inserts it, and the fetch of a remote file that the content
// editor and the import both attach.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zv/platform/variant.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::admin {

// Inserts the row's Category, Ext, Title, Content, Source, Width, Height, Mark, Preview and
// Intime, with an empty MD5, zero counters, shown, and the logged-in administrator's group.
void InsertMatterRow(const runtime::ITable& matter);

// A mark in upper-case hexadecimal without leading zeros: the item's file name.
std::string MarkHex(int32_t mark);

// The body of a remote attachment or import: http and https only, at most 10 MB, at most five
// redirects; nothing for any other address, a failure or an answer other than 200.
std::optional<platform::Bytes> FetchRemote(std::string_view address);

}  // namespace zv::admin

// The one insert of a media-library row, shared by the library's imports, the content editor's
// attachments and the site's own pages.
#pragma once

#include <cstdint>
#include <string>

namespace zv::runtime {
class ITable;
}

namespace zv::admin {

// Inserts the row's Category, Ext, Title, Content, Source, Width, Height, Mark, Preview and
// Intime, with an empty MD5, zero counters, shown, and the logged-in administrator's group.
void InsertMatterRow(const runtime::ITable& matter);

// A mark in upper-case hexadecimal without leading zeros: the item's file name.
std::string MarkHex(int32_t mark);

}  // namespace zv::admin

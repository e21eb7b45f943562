// Text that members typed (titles, bodies, nicks, the names of their files), made safe to show: a
// page's placeholders are filled over the whole page when it ends, so nothing a member wrote may
// read as one.
#pragma once

#include <string>
#include <string_view>

#include "zv/front/export.hpp"
#include "zv/runtime/table.hpp"

namespace zv::front {

// The text as it may go into a page: characters that XML cannot hold are dropped, and a zero-width
// space breaks up every "$(" and its URL-encoded form "%24%28", so the text reads as typed and
// no placeholder forms in it.
ZV_FRONT_API std::string Shown(std::string_view typed);

// The column of a content or media row as a page shows it: through Shown when a member published
// the row (its UserId is not 0), as written when the site's own staff did.
ZV_FRONT_API std::string ShownColumn(const runtime::ITable& row, std::string_view column);

}  // namespace zv::front

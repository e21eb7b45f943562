// The content that the media import and the making of contents from media items write into a
// section: one row of ZAVIO_CONTENT, inserted as the content editor inserts a new content.
#include <string>

#include "content/matter.hpp"
#include "zv/platform/clock.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using shared::ToLng;
using shared::ToStr;

bool IMatter::InsertContentRow(const runtime::ITable& staple, std::string_view title, int32_t mark,
                               std::string_view text, int32_t place) {
    const int32_t staple_id = ToLng(staple.Item("SeqId"));
    // Only an ordinary section (Category 0) takes contents.
    if (staple_id == 0 || ToLng(staple.Item("Category")) != 0) return false;
    auto quoted = [](std::string_view value) { return "'" + shared::QuoteSQL(value) + "'"; };
    shared::ExecuteSQL(
        "INSERT INTO ZAVIO_CONTENT "
        "(StapleId,StapleTitle,Category,Title,Content,Length,Place,Download,"
        "Templet,Commend,Hot,IsWML,Price,Matter,Mark,Examine,Hidden,RemarkTotal,Intime) "
        "VALUES (" +
        std::to_string(staple_id) + "," + quoted(ToStr(staple.Item("Title"))) + ",0," +
        quoted(title) + "," + quoted(text) + ",512," + std::to_string(place) + ",1," +
        quoted(ToStr(staple.Item("ContentTemplet"))) + ",0,0,0,''," + std::to_string(mark) + "," +
        quoted(ToStr(staple.Item("Mark"))) + ",1,0,0," +
        std::to_string(shared::DateToStamp(platform::Now())) + ")");
    // The section's list and the home page show the new content.
    shared::ClearCache("index", 0, 0, 0);
    shared::ClearCache("staple", staple_id, 0, 0);
    return true;
}

}  // namespace zv::admin

// The insert of a media-library row, and the fetch of a remote file.
#include "content/matter_row.hpp"

#include <cstdio>

#include "shell/env.hpp"
#include "zv/platform/net.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using shared::ToLng;
using shared::ToStr;

// The column list and the values are matched by position and must be changed together. The group
// is that of the administrator at work, not a value from m; MD5 starts empty, and Hit, Download
// and Hidden start at 0.
void InsertMatterRow(const runtime::ITable& m) {
    auto text = [&](const char* column) {
        return "'" + shared::QuoteSQL(ToStr(m.Item(column))) + "'";
    };
    auto number = [&](const char* column) { return std::to_string(ToLng(m.Item(column))); };
    shared::ExecuteSQL(
        "INSERT INTO ZAVIO_MATTER "
        "(Category,Ext,Title,Content,Source,Width,Height,Mark,Preview,MD5,Hit,"
        "Download,Hidden,Intime,GroupId) VALUES (" +
        number("Category") + "," + text("Ext") + "," + text("Title") + "," + text("Content") + "," +
        text("Source") + "," + number("Width") + "," + number("Height") + "," + number("Mark") +
        "," + text("Preview") + ",'',0,0,0," + number("Intime") + "," +
        std::to_string(ToLng(Admin().Item("GroupId"))) + ")");
}

// The cast makes a negative mark print as its 32-bit pattern, so -1 gives "FFFFFFFF". Eight digits
// and the terminator are the longest case and fit the buffer.
std::string MarkHex(int32_t mark) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(mark));
    return buffer;
}

namespace {

// 10 MiB, or 10485760 bytes, set as the client's bound on a fetched body.
constexpr int64_t kRemoteLimit = 10 * 1024 * 1024;
constexpr int32_t kRemoteRedirects = 5;

}  // namespace

std::optional<platform::Bytes> FetchRemote(std::string_view address) {
    if (address.empty() || !platform::net::IsWebAddress(address)) return std::nullopt;
    platform::net::HttpClient client;
    client.Options().max_body_bytes = kRemoteLimit;
    client.Options().max_redirects = kRemoteRedirects;
    platform::net::FetchResult got = client.Get(address);
    // Only a completed answer with status 200 counts, so the text of an error page is not taken
    // for the file.
    if (!got.Completed() || got.status != 200) return std::nullopt;
    return std::move(got.body);
}

}  // namespace zv::admin

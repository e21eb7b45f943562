// IUser's statistics window: registrations, visiting members and addresses, and who is online.
#include <string>

#include "members/user.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::Variant;
using shared::EchoLine;

namespace {

constexpr int64_t kDaySeconds = 86400;
// An address is online while its last visit lies within this many seconds.
constexpr int32_t kOnlineSeconds = 900;

// The bounds of the counted periods, in the site's own time zone (the server's clock).
struct Windows {
    shared::Timeval today;      // today 00:00:00
    shared::Timeval yesterday;  // yesterday 00:00:00
    shared::Timeval now;
};

Windows CurrentWindows() {
    const platform::Date local = platform::Now();
    const int64_t midnight =
        local.seconds - ((local.seconds % kDaySeconds) + kDaySeconds) % kDaySeconds;
    return Windows{shared::DateToStamp(platform::Date{midnight}),
                   shared::DateToStamp(platform::Date{midnight - kDaySeconds}),
                   shared::DateToStamp(local)};
}

int32_t Count(const std::string& sql) { return shared::ToLng(Variant(shared::GetFirstValue(sql))); }

// Kind 0: members seen today; kind 1: member-log rows of yesterday.
int32_t CountVisitors(int kind, const Windows& w) {
    if (kind == 0)
        return Count("SELECT COUNT(SeqId) FROM ZAVIO_USER WHERE LastUsedTime >= " +
                     std::to_string(w.today));
    return Count("SELECT COUNT(SeqId) FROM ZAVIO_USER_LOG WHERE Intime >= " +
                 std::to_string(w.yesterday) + " AND Intime <= " + std::to_string(w.today));
}

// Kind 0: addresses of today; 1: of yesterday; 2: online; 3: every distinct address.
int32_t CountVisitorIPs(int kind, const Windows& w) {
    switch (kind) {
        case 0:
            return Count("SELECT COUNT(SeqId) FROM ZAVIO_IPDB WHERE Intime >= " +
                         std::to_string(w.today));
        case 1:
            return Count("SELECT COUNT(SeqId) FROM ZAVIO_IPDB WHERE Intime >= " +
                         std::to_string(w.yesterday) + " AND Intime <= " + std::to_string(w.today));
        case 2:
            return Count("SELECT COUNT(SeqId) FROM ZAVIO_IPDB WHERE Outime >= " +
                         std::to_string(int64_t{w.now} - kOnlineSeconds));
        default:
            if (DataType() == 0)
                return Count(
                    "SELECT COUNT(IP) FROM (SELECT DISTINCT(IPAddr) AS IP FROM ZAVIO_IPDB)");
            return Count("SELECT COUNT(DISTINCT(IPAddr)) FROM ZAVIO_IPDB");
    }
}

// Element n of an array the site's pages keep in the Application store. A missing entry, one
// that is no array or one too short shows 0 rather than failing the window.
std::string Element(std::string_view name, int32_t n) {
    const Variant entry = shared::GetAppCache(name);
    if (!entry.IsArray()) return "0";
    const platform::Array& items = entry.AsArray();
    if (items.Rank() != 1 || n > items.UBound()) return "0";
    const std::string text = shared::ToStr(items(n));
    return text.empty() ? "0" : platform::HtmlEncode(text);
}

}  // namespace

void IUser::ShowStatistics() {
    WriteConsoleHead(" - 用户统计",
                     {
                         "_import(\"kobix.Zavio.Kernel\");",
                         "window.onload = function()",
                         "{",
                         "    window.focus();",
                         "};",
                     },
                     {});
    EchoLine("<body class=\"system2\">");
    if (!HasRight("ViewUserRecord")) {
        WriteMessageWindow("您没有查看用户访问记录的权限");
    } else {
        const Windows w = CurrentWindows();
        const std::pair<std::string_view, std::string> rows[] = {
            {"今日注册用户", Element("Zavio.Env.Day", 0)},
            {"昨日注册用户", Element("Zavio.Env.Day", 1)},
            {"今日来访用户", std::to_string(CountVisitors(0, w))},
            {"昨日来访用户", std::to_string(CountVisitors(1, w))},
            {"所有注册用户", Element("Zavio.Env.Day", 2)},
            {"当前在线用户", Element("Zavio.Env.Minute", 0)},
            {"今日来访IP", std::to_string(CountVisitorIPs(0, w))},
            {"昨日来访IP", std::to_string(CountVisitorIPs(1, w))},
            {"所有来访IP", std::to_string(CountVisitorIPs(3, w))},
            {"当前在线IP", std::to_string(CountVisitorIPs(2, w))},
        };
        EchoLine("<form id=\"frmMain\">");
        EchoLine(
            "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
            "bordercolor=\"#000000\" "
            "style=\"border-collapse:collapse\">");
        EchoLine("    <tr class=\"winT0\">");
        EchoLine("        <td colspan=\"2\"><b>用户统计</b></td>");
        EchoLine("    </tr>");
        for (const auto& [label, value] : rows) {
            EchoLine("    <tr class=\"winT1\">");
            EchoLine("        <td width=\"70%\">" + std::string(label) + "</td>");
            EchoLine(R"(        <td width="30%" align="right">)" + value + "</td>");
            EchoLine("    </tr>");
        }
        EchoLine("</table>");
        EchoLine("</form>");
    }
    EchoLine("</body>");
    EchoLine("</html>");
}

}  // namespace zv::admin

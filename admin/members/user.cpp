// IUser: the dispatch, the member page with its list tab, and the member list fragment.
#include "members/user.hpp"

#include <memory>

#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/list.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

constexpr std::string_view kClient = "jsnx.User";

// The levels of the filter, in the order of the select; 0 is no filter.
constexpr int32_t kFilterLevels[] = {0, 9, 99, 999, 9999, 99999};

// The sortable columns, numbered as the client's doSort numbers them.
constexpr std::string_view kSortKeys[] = {"SeqId", "PageCount", "RegisterTime", "LastUsedTime"};

constexpr ListOption kRowOptions[] = {{"1", "查看"}, {"2", "移动"}, {"3", "删除"}};

constexpr ListButton kToolbarButtons[] = {
    {"移动", "moveAll(this.form)"},
    {"删除", "removeAll(this.form)"},
    {"发送系统消息", "send(this.form)"},
    {"搜索", "query(this.form)"},
};

ListLook MemberLook() {
    ListLook look;
    look.client = kClient;
    look.row_class = "winT4";
    look.toolbar_span = 8;
    look.buttons = kToolbarButtons;
    look.toolbar_note = "<font color=\"#0000FF\">手机号码为99910000000的用户是系统默认游客</font>";
    look.pager_span = 9;
    look.empty_text = "尚无任何用户";
    look.empty_class = "winT4";
    look.empty_span = 9;
    look.view_right = "ViewUser";
    look.refusal = "您没有查看用户的权限";
    return look;
}

std::string SortKey(std::string_view asked) {
    for (std::string_view key : kSortKeys) {
        if (key == asked) return std::string(key);
    }
    return "SeqId";
}

// A Timeval cell's text: the date and time, or a blank for a time never recorded.
std::string TimeText(const runtime::ITable& row, std::string_view column) {
    const int32_t stamp = ToLng(row.Item(column));
    if (stamp == 0) return "&nbsp;";
    return shared::FormatDate(shared::StampToDate(stamp), "YYYY-MM-DD HH24:MI");
}

// The heading row: the four sortable columns call doSort with their number, and the column the
// list is ordered by shows the direction after its label.
void WriteHeading(std::string_view sort, bool descending) {
    struct Heading {
        std::string_view label;
        std::string_view width;
        int sort;  // the doSort number; -1 for a column that does not sort
    };
    static constexpr Heading kHeadings[] = {
        {"选择", "8%", -1},     {"昵称", "12%", 0},      {"手机", "12%", -1},
        {"类型", "10%", -1},    {"访问", "10%", 1},      {"注册时间", "14%", 2},
        {"最后访问", "14%", 3}, {"MISC状态", "10%", -1}, {"管理", "10%", -1},
    };
    EchoLine("    <tr class=\"winT0\">");
    for (const Heading& h : kHeadings) {
        if (h.sort < 0) {
            EchoLine("        <td width=\"" + std::string(h.width) + "\"><b>" +
                     std::string(h.label) + "</b></td>");
            continue;
        }
        std::string cell = "        <td width=\"" + std::string(h.width) +
                           R"(" style="cursor:pointer" onclick="jsnx.User.doSort()" +
                           std::to_string(h.sort) + ")\"><b><font color=\"#800040\">" +
                           std::string(h.label) + "</font></b>";
        if (kSortKeys[h.sort] == sort) {
            cell += "<img src=\"images/qd_select" + std::string(descending ? "1" : "0") +
                    R"(.gif" align="bottom" border="0" />)";
        }
        EchoLine(cell + "</td>");
    }
    EchoLine("    </tr>");
}

}  // namespace

IUser::IUser() : IConsole("IUser", "用户管理") {}

void IUser::DispatchGet() {
    static constexpr HandleRow<IUser> kRows[] = {
        {"list", &IUser::ShowList, true},
        {"detail", &IUser::ShowDetail, false},
        {"record", &IUser::ShowStatistics, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IUser::DispatchPost() {
    static constexpr HandleRow<IUser> kRows[] = {
        {"move", &IUser::MoveSelected, false},
        {"remove", &IUser::RemoveSelected, false},
        {"send", &IUser::SendSystemMessage, true},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

std::string_view IUser::GetMiscActionName(int32_t action) noexcept {
    switch (action) {
        case 0:
            return "未知";
        case 1:
            return "定制";
        case 2:
            return "退订";
        case 3:
            return "续订";
        case 4:
            return "暂停";
        default:
            return {};
    }
}

void IUser::ShowMainPage() {
    WriteListFramePage(" - 用户管理", {}, "images/zv_user.js", [this] {
        BeginPanel(0);
        ShowListPanel();
        EndPanel();
    });
}

void IUser::ShowListPanel() {
    std::string filter =
        "<select name=\"Parent\" class=\"sel\" onchange=\"jsnx.User.status = this.value; "
        "jsnx.User.doPage(0)\">";
    for (const int32_t level : kFilterLevels) {
        filter += "<option value=\"" + std::to_string(level) + "\">" +
                  (level == 0 ? std::string("用户类型") : shared::GetUserGroupName(level)) +
                  "</option>";
    }
    filter += "</select>";
    EchoLine(R"(<form id="frmMain_0" onsubmit="return false">)");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr>");
    EchoLine("        <td class=\"winT0\" colspan=\"2\"><b>所有用户</b> " + filter +
             " <a href=\"javascript:void(0)\" class=\"a1\" "
             "onclick=\"jsnx.User.doPage(jsnx.User.page)\">刷新用户列表</a>"
             "</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine(R"(        <td colspan="2" id="_list_"></td>)");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void IUser::ShowList() {
    const ListLook look = MemberLook();
    markup::IIO& reader = Reader();
    const ListFragment fragment(look, reader);
    const int32_t level = ToLng(platform::Variant(reader.QueryString("Status", 936)));
    const std::string sort = SortKey(platform::Trim(reader.QueryString("Sort", 936)));
    const bool descending =
        shared::ToInt(platform::Variant(reader.QueryString("SortType", 936))) == 1;

    ListQuery query;
    query.table = "ZAVIO_USER";
    query.key = "SeqId";
    // Dialect 1 pages by ranges of the key, which holds only while the order is by the key.
    query.data_type = DataType() == 1 && sort != "SeqId" ? int16_t{0} : DataType();
    query.sort = sort + (descending ? " DESC" : " ASC");
    query.descending = descending;
    if (level != 0) query.where += " AND Status=" + std::to_string(level);
    query.where += KeywordCondition(fragment.Keyword(), {"Nick", "Mobile", "FirstUserAgent"});

    const auto heading = [&] { WriteHeading(sort, descending); };
    const auto row = [](const runtime::ITable& member) {
        const int32_t user_id = ToLng(member.Item("UserId"));
        EchoLine("    <tr class=\"winT1\">");
        EchoLine("        " + ListCheckCell("UserId", user_id));
        EchoLine("        <td>" + HtmlEncode(ToStr(member.Item("Nick"))) + "</td>");
        EchoLine("        <td>" + HtmlEncode(ToStr(member.Item("Mobile"))) + "</td>");
        EchoLine("        <td align=\"center\">" +
                 shared::GetUserGroupName(ToLng(member.Item("Status"))) + "</td>");
        EchoLine("        <td align=\"right\">" + std::to_string(ToLng(member.Item("PageCount"))) +
                 "</td>");
        EchoLine("        <td align=\"right\">" + TimeText(member, "RegisterTime") + "</td>");
        EchoLine("        <td align=\"right\">" + TimeText(member, "LastUsedTime") + "</td>");
        EchoLine("        <td align=\"center\">" +
                 std::string(GetMiscActionName(ToLng(member.Item("MISC_ActionId")))) + "</td>");
        EchoLine("        " + ListControlCell(kClient, user_id, kRowOptions));
        EchoLine("    </tr>");
    };
    fragment.Write(query, heading, row);
}

}  // namespace zv::admin

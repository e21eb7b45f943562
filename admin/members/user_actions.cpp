// IUser's member record window and its actions: member levels, removal with everything a member
// left on the site, and system messages to every member.
#include <memory>
#include <string>
#include <vector>

#include "members/selection.hpp"
#include "members/user.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/transaction.hpp"
#include "shell/writers.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using platform::Variant;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

enum class Shown { kText, kNumber, kTime };

struct DetailRow {
    std::string_view label;
    std::string_view column;
    Shown shown;
    bool blank_when_empty;  // "&nbsp;" for an empty text
};

constexpr DetailRow kDetailRows[] = {
    {"用户昵称", "Nick", Shown::kText, true},
    {"用户ID", "UserId", Shown::kNumber, false},
    {"手机号码", "Mobile", Shown::kText, false},
    {"用户姓名", "Name", Shown::kText, true},
    {"注册时间", "RegisterTime", Shown::kTime, true},
    {"注册IP", "RegisterIP", Shown::kText, true},
    {"首次访问时间", "FirstUsedTime", Shown::kTime, true},
    {"首次访问IP", "FirstUsedIP", Shown::kText, true},
    {"最后访问时间", "LastUsedTime", Shown::kTime, true},
    {"最后访问IP", "LastUsedIP", Shown::kText, true},
    {"首页访问次数", "VisitCount", Shown::kNumber, false},
    {"页面访问次数", "PageCount", Shown::kNumber, false},
    {"最后访问页面", "LastPage", Shown::kText, false},
    {"首次搜索时间", "FirstSearchTime", Shown::kTime, true},
    {"首次搜索单词", "FirstSearchWord", Shown::kText, true},
    {"最后搜索时间", "LastSearchTime", Shown::kTime, true},
    {"最后搜索单词", "LastSearchWord", Shown::kText, true},
    {"搜索次数", "SearchCount", Shown::kNumber, false},
    {"首次使用UA", "FirstUserAgent", Shown::kText, true},
    {"最后使用UA", "LastUserAgent", Shown::kText, true},
};

// The tables that hang off a member by his UserId and go with him, then his login and his own
// row. The messages he sent or received are matched on both sides.
constexpr std::string_view kMemberRows[] = {
    "ZAVIO_GUESTBOOK", "ZAVIO_REMARK", "ZAVIO_ARTICLE", "ZAVIO_MARKER", "ZAVIO_TRADE",
};
constexpr std::string_view kMemberLogs[] = {"ZAVIO_USER_LOG", "ZAVIO_WAP_LOG"};

std::string DetailValue(const runtime::ITable& member, const DetailRow& row) {
    const Variant value = member.Item(row.column);
    switch (row.shown) {
        case Shown::kTime: {
            const int32_t stamp = ToLng(value);
            if (stamp == 0) return "&nbsp;";
            return shared::FormatDate(shared::StampToDate(stamp), "YYYY-MM-DD HH24:MI:SS");
        }
        case Shown::kNumber:
            return HtmlEncode(ToStr(value));
        case Shown::kText:
        default: {
            const std::string text = ToStr(value);
            if (text.empty() && row.blank_when_empty) return "&nbsp;";
            return HtmlEncode(text);
        }
    }
}

void RemoveMember(int32_t user_id) {
    const std::string id = std::to_string(user_id);
    // All of a member goes, or none of it: a removal cut short must not leave his rows half gone.
    Transaction transaction;
    for (std::string_view table : kMemberRows) {
        shared::ExecuteSQL("DELETE FROM " + std::string(table) + " WHERE UserId=" + id);
    }
    shared::ExecuteSQL("DELETE FROM ZAVIO_MSGBOX WHERE Sender=" + id + " OR Sendto=" + id);
    for (std::string_view table : kMemberLogs) {
        shared::ExecuteSQL("DELETE FROM " + std::string(table) + " WHERE UserId=" + id);
    }
    // Without his login row going too, his number and nick would stay taken for new members.
    shared::ExecuteSQL("DELETE FROM ZAVIO_USER_LOGIN WHERE UserId=" + id);
    shared::ExecuteSQL("DELETE FROM ZAVIO_USER WHERE UserId=" + id);
    transaction.Commit();
}

}  // namespace

void IUser::ShowDetail() {
    const std::shared_ptr<runtime::ITable> member = Kernel().Table("ZAVIO_USER");
    member->Exec("*", "UserId=" + std::to_string(QueryNumber("UserId")));
    WriteConsoleHead(" - 用户详情",
                     {
                         "_import(\"kobix.Zavio.Kernel\");",
                         "_import(\"kobix.Zavio.ImageBox\");",
                         "window.onload = function()",
                         "{",
                         "    window.focus();",
                         "};",
                     },
                     {});
    EchoLine("<body class=\"system2\">");
    if (!HasRight("ViewUser")) {
        EchoLine("您没有查看用户的权限");
    } else if (ToLng(member->Item("SeqId")) == 0) {
        WriteMessageWindow("找不到到您要查看的用户");
    } else {
        EchoLine(
            "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
            "bordercolor=\"#000000\" "
            "style=\"border-collapse:collapse\">");
        EchoLine("    <tr class=\"winT0\">");
        EchoLine(
            "        <td colspan=\"2\"><b>用户详情</b>[标记为<font "
            "color=\"#FF0000\">*</font>的表单必填]</td>");
        EchoLine("    </tr>");
        bool first = true;
        for (const DetailRow& row : kDetailRows) {
            EchoLine("    <tr class=\"winT1\">");
            EchoLine(std::string("        <td") + (first ? " width=\"20%\"" : "") + ">" +
                     std::string(row.label) + "</td>");
            EchoLine(std::string("        <td") + (first ? " width=\"80%\"" : "") + ">" +
                     DetailValue(*member, row) + "</td>");
            EchoLine("    </tr>");
            first = false;
        }
        EchoLine("    <tr class=\"winT2\">");
        EchoLine(
            "        <td colspan=\"2\" align=\"center\"><input type=\"button\" class=\"btn\" "
            "value=\"关闭窗口\" "
            "onclick=\"window.close()\" /></td>");
        EchoLine("    </tr>");
        EchoLine("</table>");
    }
    EchoLine("</body>");
    EchoLine("</html>");
}

void IUser::MoveSelected() {
    if (!HasRight("ModifyUser")) return WriteTextReply("您没有编辑用户的权限");
    const std::vector<int32_t> ids = SelectedIds(PostedField("UserId"));
    const int32_t level = ToLng(Variant(PostedField("Status")));
    for (const int32_t id : ids) {
        if (id == runtime::kGuestUserId) continue;
        shared::ExecuteSQL("UPDATE ZAVIO_USER SET Status=" + std::to_string(level) +
                           " WHERE UserId=" + std::to_string(id));
    }
    WriteTextReply("OK");
}

void IUser::RemoveSelected() {
    if (!HasRight("DeleteUser")) return WriteTextReply("您没有删除用户的权限");
    for (const int32_t id : SelectedIds(PostedField("UserId"))) {
        if (id == runtime::kGuestUserId) continue;
        RemoveMember(id);
    }
    WriteTextReply("OK");
}

void IUser::SendSystemMessage() {
    // A broadcast lands in every member's box, so it takes the right to change members.
    if (!HasRight("ModifyUser")) return WriteTextReply("您没有发送系统消息的权限");
    markup::IIO& reader = Reader();
    const std::string title = platform::Trim(reader.Form("Title", markup::IIO::kUtf8));
    const std::string content = platform::Trim(reader.Form("Content", markup::IIO::kUtf8));
    if (title.empty()) return WriteTextReply("请输入标题");
    if (content.empty()) return WriteTextReply("请输入内容");
    shared::ExecuteSQL(shared::FillTemplate(
        "INSERT INTO $(Table) (Sender,SenderName,Sendto,SendtoName,Title,Content,Status,Intime) "
        "VALUES "
        "($(Sender),'$(SenderName)',$(Sendto),'$(SendtoName)','$(Title)','$(Content)',0,$(Timeval)"
        ")",
        {{"Table", "ZAVIO_MSGBOX"},
         {"Sender", "0"},
         {"SenderName", "站长"},
         {"Sendto", "0"},
         {"SendtoName", "用户"},
         {"Title", shared::QuoteSQL(title)},
         {"Content", shared::QuoteSQL(content)},
         {"Timeval", std::to_string(shared::DateToStamp(platform::Now()))}}));
    RefreshMsgCount();
    WriteTextReply("OK");
}

void IUser::RefreshMsgCount() {
    const int32_t count = ToLng(
        Variant(shared::GetFirstValue("SELECT COUNT(SeqId) FROM ZAVIO_MSGBOX WHERE Sender=0")));
    shared::SetAppCache("Zavio.MsgCount", Variant(count));
}

}  // namespace zv::admin

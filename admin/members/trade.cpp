// ITrade: product orders: the list, the detail, order status and removal.
#include "members/trade.hpp"

#include <memory>
#include <string>

#include "members/selection.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/list.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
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

// Serves the orders in ZAVIO_TRADE: a GET gives the frame page, the list fragment or one order's
// detail, and a POST moves or removes the ticked rows. The frame page and the list fragment both
// take their look from OrderLook, so the two agree. Status and Outime belong together: a move
// writes both in one statement, and the detail shows the handling time only when both are set.
// Keys travel as the form field "SeqId" from the list's check cells to the POST handlers.
constexpr std::string_view kClient = "jsnx.Trade";
constexpr std::string_view kNoViewRight = "您没有查看订单的权限";

constexpr ListButton kToolbarButtons[] = {
    {"移动", "moveAll(this.form)"},
    {"删除", "removeAll(this.form)"},
    {"搜索", "query(this.form)"},
};
// The widths add up to 100%, and ShowList writes its seven cells in this order; a new column needs
// a heading, a cell and wider spans in OrderLook.
constexpr ListHeading kHeadings[] = {
    {"选择", "8%"},  {"产品名称", "30%"}, {"姓名", "16%"}, {"电话", "14%"},
    {"状态", "10%"}, {"时间", "14%"},     {"管理", "8%"},
};
constexpr ListOption kRowOptions[] = {{"1", "详情"}, {"2", "移动"}, {"3", "删除"}};

ListLook OrderLook() {
    ListLook look;
    look.client = kClient;
    look.row_class = "winT4";
    look.toolbar_span = 6;
    look.buttons = kToolbarButtons;
    look.pager_span = 7;
    look.empty_text = "尚无任何订单";
    look.empty_class = "winT4";
    look.empty_span = 7;
    // ShowList makes no HasRight call of its own: the right and its refusal text are handed to the
    // list code here, whereas ShowDetail tests the same right itself.
    look.view_right = "ViewTrade";
    look.refusal = kNoViewRight;
    return look;
}

// Encodes the column because cells are built by joining strings; a new text column should go
// through here too.
std::string Text(const runtime::ITable& row, std::string_view column) {
    return HtmlEncode(ToStr(row.Item(column)));
}

// The column holds a time as a number, which becomes a date before it is formatted. A 0 is not
// treated apart, so a caller with an unset time must test for it first.
std::string Stamp(const runtime::ITable& row, std::string_view column, std::string_view format) {
    return shared::FormatDate(shared::StampToDate(ToLng(row.Item(column))), format);
}

}  // namespace

ITrade::ITrade() : IConsole("ITrade", "订单管理") {}

void ITrade::DispatchGet() {
    // The flag is true for ShowList, which uses Reader(), and false for ShowDetail, which takes
    // its key from QueryNumber.
    static constexpr HandleRow<ITrade> kRows[] = {
        {"list", &ITrade::ShowList, true},
        {"detail", &ITrade::ShowDetail, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void ITrade::DispatchPost() {
    static constexpr HandleRow<ITrade> kRows[] = {
        {"move", &ITrade::MoveSelected, false},
        {"remove", &ITrade::RemoveSelected, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

void ITrade::ShowMainPage() {
    WriteListFramePage(" - 订单管理", {}, "images/zv_trade.js", [] {
        BeginPanel(0);
        WriteListPanel(OrderLook(), "所有订单", "刷新订单列表");
        EndPanel();
    });
}

void ITrade::ShowList() {
    const ListLook look = OrderLook();
    const ListFragment fragment(look, Reader());
    ListQuery query;
    query.table = "ZAVIO_TRADE";
    // Key, sort text and direction state the same order, newest first, so a change of order has to
    // touch all three.
    query.key = "Intime";
    query.sort = "Intime DESC";
    query.descending = true;
    query.data_type = DataType();
    // The search also covers Address and ZipCode, which the list does not show, so a row can match
    // with no visible reason.
    query.where +=
        KeywordCondition(fragment.Keyword(), {"Title", "Name", "Phone", "Address", "ZipCode"});
    fragment.Write(
        query, [] { WriteListHeading(kHeadings); },
        [](const runtime::ITable& order) {
            const int32_t id = ToLng(order.Item("SeqId"));
            EchoLine("    <tr class=\"winT1\">");
            EchoLine("        " + ListCheckCell("SeqId", id));
            EchoLine("        <td>" + Text(order, "Title") + "</td>");
            EchoLine("        <td>" + Text(order, "Name") + "</td>");
            EchoLine("        <td>" + Text(order, "Phone") + "</td>");
            EchoLine(std::string("        <td align=\"center\">") +
                     (ToLng(order.Item("Status")) == 0 ? "<font color=\"#FF0000\">未处理</font>"
                                                       : "已处理") +
                     "</td>");
            EchoLine("        <td align=\"right\">" + Stamp(order, "Intime", "YY-MM-DD HH24:MI") +
                     "</td>");
            EchoLine("        " + ListControlCell(kClient, id, kRowOptions));
            EchoLine("    </tr>");
        });
}

void ITrade::ShowDetail() {
    // Begun before the right is tested, so the refusal and the not-found table go out as fragments
    // too.
    BeginFragment();
    if (!HasRight("ViewTrade")) {
        EchoLine(Variant(kNoViewRight));
        return;
    }
    const std::shared_ptr<runtime::ITable> order = Kernel().Table("ZAVIO_TRADE");
    // QueryNumber yields a 32-bit number, so no text from the query string enters the condition; a
    // missing or malformed key becomes SeqId=0.
    if (!order->Exec("*", "SeqId=" + std::to_string(QueryNumber("SeqId")))) {
        EchoLine(
            "<table width=\"200\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
            "bordercolor=\"#000000\" "
            "style=\"border-collapse:collapse\">");
        EchoLine("    <tr class=\"winT4\">");
        EchoLine("        <td>找不到您要查看的订单</td>");
        EchoLine("    </tr>");
        EchoLine("</table>");
        return;
    }
    constexpr std::string_view kFormat = "YYYY-MM-DD HH24:MI:SS";
    // The texts are encoded while the array is built. The handling time must stay at index 7,
    // where it is filled in below, and its label must match the one tested in the loop.
    std::pair<std::string_view, std::string> rows[] = {
        {"产品名称", Text(*order, "Title")},
        {"用户姓名", Text(*order, "Name")},
        {"电话号码", Text(*order, "Phone")},
        {"手机号码", Text(*order, "Mobile")},
        {"通信地址", Text(*order, "Address")},
        {"邮政编码", Text(*order, "ZipCode")},
        {"订单时间", Stamp(*order, "Intime", kFormat)},
        {"处理时间", {}},
    };
    // Outime is tested as well as Status, so that a 0 is not printed as a date.
    const bool handled = ToLng(order->Item("Status")) == 1 && ToLng(order->Item("Outime")) != 0;
    if (handled) rows[7].second = Stamp(*order, "Outime", kFormat);
    EchoLine(
        "<table width=\"300\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    // Only the first row written carries widths, which set both columns: 100 + 200 makes the
    // table's 300.
    bool first = true;
    for (const auto& [label, value] : rows) {
        if (label == "处理时间" && !handled) continue;
        EchoLine("    <tr class=\"winT1\">");
        EchoLine(std::string("        <td") + (first ? " width=\"100\"" : "") + ">" +
                 std::string(label) + "</td>");
        EchoLine(std::string("        <td") + (first ? " width=\"200\"" : "") + ">" + value +
                 "</td>");
        EchoLine("    </tr>");
        first = false;
    }
    EchoLine("</table>");
}

void ITrade::MoveSelected() {
    // Moving asks for DeleteTrade, the same right as removal, but has its own refusal text.
    if (!HasRight("DeleteTrade")) return WriteTextReply("您没有移动订单的权限");
    const std::vector<int32_t> ids = SelectedIds(PostedField("SeqId"));
    const int16_t status = shared::ToInt(Variant(PostedField("Status")));
    for (const int32_t id : ids) {
        // A nonzero status stamps the order with the current time; 0 clears Outime too, so a
        // reopened order keeps no old handling time. Ids 4 and 9 with status 1 give two UPDATE
        // statements, each reading the clock anew.
        if (status != 0) {
            shared::ExecuteSQL("UPDATE ZAVIO_TRADE SET Status=" + std::to_string(status) +
                               ",Outime=" + std::to_string(shared::DateToStamp(platform::Now())) +
                               " WHERE SeqId=" + std::to_string(id));
        } else {
            shared::ExecuteSQL("UPDATE ZAVIO_TRADE SET Status=0,Outime=0 WHERE SeqId=" +
                               std::to_string(id));
        }
    }
    // Reached with an empty selection as well: no statement runs and the answer is still "OK".
    WriteTextReply("OK");
}

void ITrade::RemoveSelected() {
    if (!HasRight("DeleteTrade")) return WriteTextReply("您没有删除订单的权限");
    // SelectedIds passes on positive keys only, so SeqId=0 never reaches the DELETE. A key whose
    // row is already gone removes nothing and does not change the answer.
    for (const int32_t id : SelectedIds(PostedField("SeqId"))) {
        shared::ExecuteSQL("DELETE FROM ZAVIO_TRADE WHERE SeqId=" + std::to_string(id));
    }
    WriteTextReply("OK");
}

}  // namespace zv::admin

// The console lists' shared frame page, panel and fragment rows.
#include "shell/list.hpp"

#include <memory>

#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;

namespace {

// Produces the console lists in two parts: a frame page whose panel leaves an empty cell for the
// list, and the fragment with the table itself. ListFragment reads the keyword on construction,
// and its Write then checks the view right, runs the paged query and writes heading, rows, toolbar
// and pager. The ListLook passed around supplies texts, spans and the name of the client script
// object whose doPage and control the generated handlers call. Labels and notes are written as
// markup, while keywords and handler code are encoded.
constexpr int16_t kListPageSize = 20;

// The whole call is encoded because it is placed in a double-quoted event attribute; the browser
// decodes it again before running the script. Callers must not encode it themselves.
std::string Call(std::string_view client, std::string_view call) {
    return HtmlEncode(std::string(client) + "." + std::string(call));
}

std::string PagerLink(std::string_view client, std::string_view text, int32_t page) {
    return "<a href=\"javascript:void(0)\" class=\"a1\" onclick=\"" +
           Call(client, "doPage(" + std::to_string(page) + ")") + "\">" + std::string(text) +
           "</a>";
}

// Has the same look as PagerLink but no handler, so the pager keeps its layout when there is no
// page to go to.
std::string InactiveLink(std::string_view text) {
    return "<a href=\"javascript:void(0)\" class=\"a1\">" + std::string(text) + "</a>";
}

}  // namespace

std::string KeywordCondition(std::string_view keyword,
                             std::initializer_list<std::string_view> columns,
                             std::string_view joiner) {
    // Returns no condition at all in these cases, leaving the list unfiltered; going on without
    // columns would yield "AND ()", which is not valid SQL.
    if (keyword.empty() || columns.size() == 0) return {};
    const std::string quoted = shared::QuoteSQL(keyword);
    std::string out = " AND (";
    bool first = true;
    for (std::string_view column : columns) {
        if (!first) out += joiner;
        first = false;
        // The joiner must bring its own blanks. Columns a and b with keyword x and joiner " OR "
        // give " AND (a LIKE '%x%' OR b LIKE '%x%')", where the brackets keep the OR from escaping
        // the conditions before it.
        out += std::string(column) + " LIKE '%" + quoted + "%'";
    }
    return out + ")";
}

ListFragment::ListFragment(const ListLook& look, markup::IIO& reader) : look_(look) {
    BeginFragment();
    // Two forms are kept: the text as typed goes back into the toolbar's box, while keyword_ may
    // be trimmed, depending on the look.
    typed_keyword_ = reader.QueryString("Keyword", markup::IIO::kUtf8);
    keyword_ = look.trim_keyword ? platform::Trim(typed_keyword_) : typed_keyword_;
}

void ListFragment::Write(const ListQuery& query, const std::function<void()>& heading,
                         const std::function<void(runtime::ITable&)>& row) const {
    // An empty view_right means the list needs no right, and the permission set is not asked.
    const bool refused = !look_.view_right.empty() && !HasRight(look_.view_right);
    // A refused list shows no row, so it queries none.
    runtime::IPage page;
    platform::db::RecordsetPtr rs;
    if (!refused) {
        page.SetPageName("Page");
        page.SetPageSize(kListPageSize);
        page.SetDataType(query.data_type);
        page.SetIncrement(query.key);
        page.SetColumn(query.column);
        page.SetTable(query.table);
        page.SetWhere(query.where);
        page.SetSort(query.sort);
        page.SetSortType(query.descending);
        rs = page.Exec();
    }
    // Closes the recordset on every way out, including an exception from heading or row. It holds
    // a reference to rs, so it must be declared after it; a refused list leaves rs null and
    // nothing is closed.
    struct CloseOnExit {
        platform::db::RecordsetPtr& rs;
        ~CloseOnExit() {
            if (rs) rs->Close();
        }
    } close{rs};

    WriteListTableStart();
    heading();
    // Tested before the row count because a refused list's page object was never executed. The
    // refusal text lands between the heading and the table's end, so it has to fit there as
    // markup.
    if (refused) {
        EchoLine(platform::Variant(look_.refusal));
    } else if (page.TotalRow() <= 0 || !rs) {
        EchoLine("    <tr class=\"" + std::string(look_.empty_class) + "\">");
        EchoLine("        <td colspan=\"" + std::to_string(look_.empty_span) + "\">" +
                 std::string(look_.empty_text) + "</td>");
        EchoLine("    </tr>");
        // The toolbar stays even without results, so that the user can change the keyword that
        // matched nothing. A toolbar_span of 0 leaves it out.
        if (look_.toolbar_span > 0) WriteListToolbar(look_, typed_keyword_);
    } else {
        // One table object serves all rows and is pointed at the current record each time, so the
        // row callback must not keep the reference for later.
        const std::shared_ptr<runtime::ITable> item = Kernel().Table(query.table);
        // Stops at the page size or at the end of the records, whichever comes first: a last page
        // with 5 records ends after 5, not 20.
        for (int written = 0; written < page.PageSize() && !rs->Eof(); ++written) {
            item->SetSource(*rs);
            row(*item);
            rs->MoveNext();
        }
        if (look_.toolbar_span > 0) WriteListToolbar(look_, typed_keyword_);
        WriteListPager(look_, page);
    }
    EchoLine("</table>");
}

void WriteListTableStart() {
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" align=\"center\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse;word-break:break-all;word-wrap:break-word\">");
}

void WriteListHeading(std::span<const ListHeading> headings) {
    EchoLine("    <tr class=\"winT0\">");
    for (const ListHeading& h : headings) {
        EchoLine("        <td width=\"" + std::string(h.width) + "\"><b>" + std::string(h.label) +
                 "</b></td>");
    }
    EchoLine("    </tr>");
}

std::string ListCheckCell(std::string_view key_column, int32_t key) {
    const std::string name = HtmlEncode(key_column);
    // All boxes of a list share the key column as their name, so a submitted form sends the ticked
    // keys as several values of one field.
    return R"(<td align="center"><input type="checkbox" id=")" + name + "\" name=\"" + name +
           "\" value=\"" + std::to_string(key) + "\" /></td>";
}

std::string ListControlCell(std::string_view client, int32_t key,
                            std::span<const ListOption> options) {
    // For key 7 the handler calls control(this, 7) on the client object. The first option is only
    // a caption with value 0, and choosing it again also fires onchange, so control has to cope
    // with 0.
    std::string out = R"(<td align="center"><select class="sel" onchange=")" +
                      Call(client, "control(this, " + std::to_string(key) + ")") +
                      "\"><option value=\"0\">管理</option>";
    for (const ListOption& o : options) {
        out +=
            "<option value=\"" + HtmlEncode(o.value) + "\">" + std::string(o.label) + "</option>";
    }
    return out + "</select></td>";
}

void WriteListToolbar(const ListLook& look, std::string_view typed_keyword) {
    EchoLine("    <tr class=\"" + std::string(look.row_class) + "\">");
    EchoLine(
        "        <td align=\"center\"><input type=\"checkbox\" onclick=\"chkAll(this)\" /></td>");
    // The check-all cell already takes one column, so toolbar_span counts the remaining ones,
    // while pager_span covers the full width: 5 and 6 for a list of six columns.
    std::string cell = "        <td colspan=\"" + std::to_string(look.toolbar_span) + "\">";
    for (const ListButton& b : look.buttons) {
        cell += R"(<input type="button" class="btn" value=")" + std::string(b.label) +
                "\" onclick=\"" + Call(look.client, b.call) + "\" /> ";
    }
    cell += R"(<input type="text" name="Keyword")";
    if (!look.keyword_id.empty()) cell += " id=\"" + HtmlEncode(look.keyword_id) + "\"";
    cell += R"( class="txt" value=")" + HtmlEncode(typed_keyword) + "\" />";
    if (!look.toolbar_note.empty()) cell += " " + std::string(look.toolbar_note);
    cell += "</td>";
    EchoLine(cell);
    EchoLine("    </tr>");
}

void WriteListPager(const ListLook& look, const runtime::IPage& page) {
    const int32_t num = page.PageNum();
    const int32_t total = page.TotalPage();
    std::string cell =
        "        <td colspan=\"" + std::to_string(look.pager_span) + R"(" align="right">)";
    cell += "共" + std::to_string(page.TotalRow()) + "条信息&nbsp;&nbsp;";
    cell += std::to_string(page.PageSize()) + "条/页&nbsp;&nbsp;";
    cell += std::to_string(num) + "/" + std::to_string(total) + "页&nbsp;&nbsp;";
    // On page 1 of 3 the first two links are inactive, next leads to 2 and last to 3; on page 2
    // all four are active. A page number of 0 is treated like the first page.
    if (num < 2) {
        cell += InactiveLink("首  页") + "&nbsp;" + InactiveLink("上一页");
    } else {
        cell += PagerLink(look.client, "首  页", 1) + "&nbsp;" +
                PagerLink(look.client, "上一页", num - 1);
    }
    cell += "&nbsp;";
    if (num < total) {
        cell += PagerLink(look.client, "下一页", num + 1) + "&nbsp;" +
                PagerLink(look.client, "尾  页", total);
    } else {
        cell += InactiveLink("下一页") + "&nbsp;" + InactiveLink("尾  页");
    }
    // The box's content reaches doPage as a string, where the links pass a number.
    cell +=
        "&nbsp;&nbsp;跳到 <input type=\"text\" id=\"_page\" class=\"txt\" style=\"width:30px\" /> "
        "页 "
        "<input type=\"button\" class=\"btn\" value=\"GO\" onclick=\"" +
        Call(look.client, "doPage(document.getElementById('_page').value)") + "\" /></td>";
    EchoLine("    <tr class=\"" + std::string(look.row_class) + "\">");
    EchoLine(cell);
    EchoLine("    </tr>");
}

void WriteListFramePage(std::string_view title_suffix, std::initializer_list<std::string> settings,
                        std::string_view page_script, const std::function<void()>& panels) {
    WriteConsoleHead(title_suffix, settings, {page_script});
    BeginConsoleWindow();
    // Runs between the window's opening and closing markup, so the callback must close whatever
    // elements it opens.
    panels();
    EndConsoleWindow(true);
}

void WriteListPanel(const ListLook& look, std::string_view title, std::string_view refresh_text) {
    // Returning false stops the browser from submitting the form, for instance on Enter in a text
    // box, which would reload the page and lose the list.
    EchoLine(R"(<form id="frmMain_0" onsubmit="return false">)");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr>");
    // The refresh link asks the client object for its own current page, so the user stays on the
    // page being viewed.
    EchoLine(R"(        <td class="winT0" colspan="2"><b>)" + std::string(title) +
             "</b> <a href=\"javascript:void(0)\" class=\"a1\" onclick=\"" +
             Call(look.client, "doPage(" + std::string(look.client) + ".page)") + "\">" +
             std::string(refresh_text) + "</a></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine(R"(        <td colspan="2" id="_list_"></td>)");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

}  // namespace zv::admin

// IContent's list fragment with its filters and group rule, and the matter picker.
#include <string>

#include "content/content.hpp"
#include "content/matter_row.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/list.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::Echo;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// Writes two HTML fragments: the content list and the picker for inserting matter into a body.
// ShowList turns request parameters into a where clause and a sort order, then hands ListFragment
// two callbacks, one for the header row with its filter boxes and one for a record. The filter
// tables share one index order across labels, request parameters and columns. ShowMatterPicker
// builds its own query, pages it through IPage and lays the matter out four to a row. Both narrow
// the result to the administrator's group when the matching setting is "1" and Power().Status() is
// 0.
constexpr ListButton kButtons[] = {
    {"隐藏", "changeAll(this.form, 0)"}, {"恢复", "changeAll(this.form, 1)"},
    {"移动", "moveAll(this.form)"},      {"审核", "examineAll(this.form)"},
    {"删除", "removeAll(this.form)"},    {"搜索", "query(this.form)"},
};

// The spans of 11 match the eleven cells that ShowList writes per row: five plain columns, five
// filter columns and the control column. Adding a column means changing them too.
const ListLook kLook{.client = "jsnx.Content",
                     .row_class = "winT4",
                     .toolbar_span = 10,
                     .buttons = kButtons,
                     .keyword_id = "",
                     .toolbar_note = "",
                     .pager_span = 11,
                     .empty_text = "尚无任何内容",
                     .empty_class = "winT4",
                     .empty_span = 11,
                     .view_right = "",
                     .refusal = "",
                     .trim_keyword = false};

// The texts of one filter box: id is the element's id, variable the jsnx.Content property it sets,
// and any, no and yes label the values 100, 0 and 1.
struct FilterLook {
    std::string_view id, variable, any, no, yes;
};

// Choosing an option stores its value in the script property and calls doPage(0), so a new filter
// does not keep the old page position. A value other than 100, 0 or 1 leaves no option marked as
// selected.
std::string FilterSelect(const FilterLook& f, int16_t value) {
    std::string out = R"(<select class="sel" id=")" + std::string(f.id) +
                      "\" onchange=\"jsnx.Content." + std::string(f.variable) +
                      "=this.value;jsnx.Content.doPage(0)\">";
    const std::pair<int16_t, std::string_view> options[] = {{100, f.any}, {0, f.no}, {1, f.yes}};
    for (const auto& [v, label] : options) {
        out += "<option value=\"" + std::to_string(v) + "\"" +
               std::string(SelectedAttr(v == value)) + ">" + std::string(label) + "</option>";
    }
    return out + "</select>";
}

// Entry i here belongs to entry i of kFilterParams and kFilterColumns; reordering one table alone
// would make a box filter on the wrong column.
constexpr FilterLook kFilters[] = {
    {"_category_", "category", "类型", "普通", "连接"},
    {"_commend_", "commend", "推荐", "否", "是"},
    {"_hot_", "hot", "热点", "否", "是"},
    {"_stat_", "stat", "状态", "正常", "隐藏"},
    {"_examine_", "exam", "审核", "未审核", "已审核"},
};
constexpr std::string_view kFilterParams[] = {"Category", "Commend", "Hot", "Stat", "Examine"};
// The fourth entry differs from its parameter name: Stat filters on Hidden, so Stat=0 keeps the
// normal contents and Stat=1 the hidden ones. These names go into the SQL text as they are and
// must stay constants.
constexpr std::string_view kFilterColumns[] = {"Category", "Commend", "Hot", "Hidden", "Examine"};

// Takes the picture's name without folder or extension; an empty id leaves the id attribute out.
std::string Img(const std::string& src, const std::string& id = {}) {
    return "<img" + (id.empty() ? std::string() : " id=\"" + id + "\"") + " src=\"images/" + src +
           R"(.gif" border="0" align="absBottom" />)";
}

}  // namespace

// Returns the ids of the sections owned by the administrator's group, joined by commas for use in
// an IN list. Sections 3 and 7 build up "3,7," and the last comma is then dropped. A group without
// sections gives an empty string, which the caller must handle, as an empty IN list is not valid
// SQL.
std::string IContent::GetGroupStapleIds() const {
    std::string ids;
    platform::db::RecordsetPtr rs =
        Kernel().Execute("SELECT SeqId FROM ZAVIO_STAPLE WHERE GroupId=" +
                             std::to_string(ToLng(Admin().Item("GroupId"))),
                         nullptr, platform::db::kOptionUnspecified);
    for (; !rs->Eof(); rs->MoveNext()) ids += std::to_string(ToLng(rs->Field("SeqId"))) + ",";
    rs->Close();
    if (!ids.empty()) ids.pop_back();
    return ids;
}

void IContent::ShowList() {
    ListFragment fragment(kLook, Reader());
    const int32_t parent = shared::RequestLong(Reader().QueryString("Parent", 936));
    const std::string sort_param = Reader().QueryString("Sort", 936);
    const bool descending =
        shared::ToInt(platform::Variant(Reader().QueryString("SortType", 936))) == 1;
    // Each value is converted to a number before it reaches the where clause, so no request text
    // gets into the SQL by this way.
    int16_t filters[5];
    for (int i = 0; i < 5; ++i)
        filters[i] = shared::ToInt(platform::Variant(Reader().QueryString(kFilterParams[i], 936)));

    ListQuery query;
    query.table = "ZAVIO_CONTENT";
    query.column =
        "SeqId,StapleId,StapleTitle,Title,Content,Category,Hit,Commend,Hot,Hidden,Examine,Intime,"
        "UserId,UserName";
    query.where += KeywordCondition(fragment.Keyword(), {"Title", "Content"}, " OR ");
    if (parent != 0) query.where += " AND StapleId=" + std::to_string(parent);
    for (int i = 0; i < 5; ++i) {
        // 100 means no restriction. With Commend=1 and the other four at 100, the only condition
        // added here is " AND Commend=1".
        if (filters[i] != 100)
            query.where +=
                " AND " + std::string(kFilterColumns[i]) + "=" + std::to_string(filters[i]);
    }
    if (ToStr(Kernel().Config("StapleGroup")) == "1" && Power().Status() == 0) {
        const std::string ids = GetGroupStapleIds();
        // Without any section of its own, the group gets the condition StapleId=0 in place of the
        // IN list, rather than an unrestricted list.
        query.where += ids.empty() ? " AND StapleId=0" : " AND StapleId IN (" + ids + ")";
    }
    // The Sort parameter is only compared, never copied into the SQL: "Hit" sorts by hits, and
    // anything else falls back to SeqId.
    const bool by_hit = sort_param == "Hit";
    query.sort = std::string(by_hit ? "Hit" : "SeqId") + (descending ? " DESC" : " ASC");
    query.descending = descending;
    // A DataType() of 1 is replaced by 0 when sorting by Hit; for SeqId, and for other data types,
    // it passes through unchanged.
    query.data_type = DataType() == 1 && by_hit ? int16_t{0} : DataType();

    // The arrow picture follows the direction: qd_select1 for descending, qd_select0 for
    // ascending.
    const std::string arrow = Img("qd_select" + std::string(descending ? "1" : "0"));
    fragment.Write(
        query,
        [&] {
            auto cell = [](std::string_view width, const std::string& content) {
                EchoLine("        <td width=\"" + std::string(width) + "\">" + content + "</td>");
            };
            auto sorter = [](int n, std::string_view label) {
                return R"(<b style="color:#800040;cursor:pointer" onclick="jsnx.Content.doSort()" +
                       std::to_string(n) + ")\">" + std::string(label) + "</b>";
            };
            // The widths add up to 100%: 8, 10, 16, 8 and 10 for the first five cells, five times
            // 8 for the filters and 8 for the controls.
            EchoLine("    <tr class=\"winT0\">");
            cell("8%", "<b>选择</b>");
            cell("10%", "<b>所属栏目</b>");
            // The title heading stands for the SeqId order, not for an alphabetical one, so it
            // carries the arrow whenever the list is not sorted by hits.
            cell("16%", sorter(0, "标题") + (by_hit ? "" : arrow));
            cell("8%", "<b>所属用户</b>");
            cell("10%", sorter(1, "点击") + (by_hit ? arrow : ""));
            for (int i = 0; i < 5; ++i) cell("8%", FilterSelect(kFilters[i], filters[i]));
            cell("8%", "<b>管理</b>");
            EchoLine("    </tr>");
        },
        [&](const runtime::ITable& r) {
            const std::string id = std::to_string(ToLng(r.Item("SeqId")));
            const int32_t hidden = ToLng(r.Item("Hidden"));
            const int32_t examine = ToLng(r.Item("Examine"));
            const int32_t user = ToLng(r.Item("UserId"));
            EchoLine(
                "    <tr class=\"winT4\" style=\"cursor:default\" "
                "onmouseover=\"this.style.background='#F0F0F0'\" "
                "onmouseout=\"this.style.background=''\">");
            EchoLine(R"(        <td align="center"><input type="checkbox" name="SeqId" value=")" +
                     id + "\" /></td>");
            EchoLine("        <td>" + HtmlEncode(ToStr(r.Item("StapleTitle"))) + "</td>");
            // The tooltip text is shortened before it is encoded; the other way round, the cut
            // could fall inside an HTML entity.
            EchoLine("        <td title=\"" +
                     HtmlEncode(shared::MidWidth(ToStr(r.Item("Content")), 1, 255)) + "\">" +
                     HtmlEncode(ToStr(r.Item("Title"))) + "</td>");
            // Contents with UserId 0 have no member to show, so the cell gets a blank instead of a
            // link.
            EchoLine("        <td>" +
                     (user != 0 ? "<a href=\"javascript:void(0)\" onclick=\"getUserDetail(" +
                                      std::to_string(user) + ")\">" +
                                      HtmlEncode(ToStr(r.Item("UserName"))) + "</a>"
                                : std::string("&nbsp;")) +
                     "</td>");
            EchoLine("        <td align=\"right\">" + std::to_string(ToLng(r.Item("Hit"))) +
                     "</td>");
            EchoLine("        <td align=\"center\">" +
                     Img("qd_cate" + std::to_string(ToLng(r.Item("Category")))) + "</td>");
            EchoLine("        <td align=\"center\">" +
                     Img(ToLng(r.Item("Commend")) == 1 ? "qd_commend0" : "empty") + "</td>");
            EchoLine("        <td align=\"center\">" +
                     Img(ToLng(r.Item("Hot")) == 1 ? "qd_hot0" : "empty") + "</td>");
            // The SeqId in the element id gives each icon its own name on the page, such as
            // _stat_12 for content 12, so that a script can address it.
            EchoLine("        <td align=\"center\">" +
                     Img("qd_stat" + std::to_string(hidden), "_stat_" + id) + "</td>");
            EchoLine("        <td align=\"center\">" +
                     Img("qd_examine" + std::to_string(examine), "_examine_" + id) + "</td>");
            // The box hands the script what it needs without another request: the hidden state in
            // the stat attribute, and SeqId, StapleId and Intime as arguments. Option 2 is
            // labelled by the current state, restore for a hidden content and hide otherwise.
            std::string control =
                "<select id=\"_control_" + id + R"(" name="control" stat=")" +
                std::to_string(hidden) + "\" onchange=\"jsnx.Content.control(this, " + id + ", " +
                std::to_string(ToLng(r.Item("StapleId"))) + "," +
                std::to_string(ToLng(r.Item("Intime"))) +
                ")\"><option value=\"0\">管理</option><option value=\"1\">编辑</option>"
                "<option value=\"2\">" +
                (hidden == 1 ? "恢复" : "隐藏") +
                "</option><option value=\"3\">移动</option><option value=\"4\">删除</option>";
            // Offered only while Examine is 0. The option values are fixed numbers, so leaving out
            // 5 does not shift the meaning of 6.
            if (examine == 0) control += "<option value=\"5\">审核</option>";
            control += "<option value=\"6\">缓存</option></select>";
            EchoLine("        <td align=\"center\">" + control + "</td>");
            EchoLine("    </tr>");
        });
}

// Writes one page of matter as a form with search controls, a grid of cells and a pager. The
// controls do not submit the form; they call jsnx.ContentX.doGetMatter with category, keyword and
// page.
void IContent::ShowMatterPicker() {
    BeginFragment();
    const platform::Collection& q = shared::Req().QueryString();
    const int16_t category = shared::ToInt(platform::Variant(q.Get("Category")));
    const std::string keyword = q.Get("Keyword");
    // A condition that is always true, so that each later part can begin with AND.
    std::string where = "1=1";
    if (category != 0) where += " AND Category=" + std::to_string(category);
    where += KeywordCondition(keyword, {"Title", "Content"}, " Or ");
    // The same group rule that RemoveMatterByMark applies, so matter of other groups is not
    // offered here.
    if (ToStr(Kernel().Config("MatterGroup")) == "1" && Power().Status() == 0)
        where += " AND GroupId=" + std::to_string(ToLng(Admin().Item("GroupId")));
    runtime::IPage page;
    page.SetPageName("Page");
    page.SetPageSize(12);
    page.SetIncrement("SeqId");
    page.SetDataType(DataType());
    page.SetTable("ZAVIO_MATTER");
    page.SetWhere(where);
    page.SetSort("SeqId DESC");
    page.SetSortType(true);
    platform::db::RecordsetPtr rs = page.Exec();
    const std::string typed = platform::UrlEncode(keyword);
    // The keyword ends up inside a quoted script string in an onclick attribute, hence the script
    // encoding on top of the URL encoding.
    const std::string js_keyword = platform::ScriptStringEncode(typed);
    // The argument is a script expression, not just a number: the links pass a page number, the GO
    // button passes the code that reads the PageX field.
    auto go = [&](const std::string& to) {
        return "jsnx.ContentX.doGetMatter(null, " + std::to_string(category) + ", '" + js_keyword +
               "', " + to + ")";
    };
    EchoLine("<form id=\"frmMatters\" onsubmit=\"return(false)\">");
    EchoLine(
        "<table width=\"500\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse;word-break:break-all\">");
    std::string head =
        "<input type=\"button\" class=\"btn\" value=\"刷新\" "
        "onclick=\"jsnx.ContentX.doGetMatter(null, "
        "jsnx.ContentX.category, jsnx.ContentX.keyword, jsnx.ContentX.page)\" /> <select "
        "name=\"Category\" class=\"sel\" onchange=\"jsnx.ContentX.doGetMatter(null, this.value, '" +
        HtmlEncode(js_keyword) + "', 1)\">";
    // The position of a label is its category number: 0 for all matter, 1 pictures, 2 ring tones,
    // 3 videos, 4 software. The order of the labels must therefore stay as it is.
    int n = 0;
    for (const char* label : {"所有素材", "图片素材", "铃声素材", "视频素材", "软件素材"}) {
        head += "<option value=\"" + std::to_string(n) + "\"" +
                std::string(SelectedAttr(n == category)) + ">" + label + "</option>";
        ++n;
    }
    head +=
        "</select> <input type=\"button\" class=\"btn\" value=\"搜索\" "
        "onclick=\"jsnx.ContentX.doGetMatter(null, " +
        std::to_string(category) +
        ", escape(this.form.Keyword.value), 1)\" /> <input type=\"text\" name=\"Keyword\" "
        "class=\"txt\" value=\"" +
        HtmlEncode(keyword) +
        "\" /> <input type=\"button\" name=\"Insert\" class=\"btn\" "
        "value=\"确定插入\" disabled=\"true\" onclick=\"jsnx.ContentX.doMatterInsert()\" />";
    EchoLine(R"(    <tr class="winT0"><td colspan="4">)" + head + "</td></tr>");
    int written = 0;
    if (page.TotalRow() > 0 && rs) {
        // One table object serves the whole page; SetSource points it at the current record in
        // each round.
        std::shared_ptr<runtime::ITable> m = Kernel().Table("ZAVIO_MATTER");
        for (; written < page.PageSize() && !rs->Eof(); ++written, rs->MoveNext()) {
            m->SetSource(*rs);
            // A table row opens before cells 0, 4 and 8 and closes after cells 3, 7 and 11, so a
            // full page of 12 gives three rows.
            if (written % 4 == 0) EchoLine("    <tr class=\"winT1\">");
            const int16_t c = shared::ToInt(m->Item("Category"));
            const int32_t mark = ToLng(m->Item("Mark"));
            // The element id carries category and mark, which identify the matter to the script.
            // The mouseout code checks the choose attribute so that a selected cell gets its own
            // colour back.
            std::string cell =
                "<td width=\"25%\" align=\"center\" valign=\"top\" style=\"cursor:pointer\" "
                "id=\"_matter_" +
                std::to_string(c) + "_" + MarkHex(mark) +
                "_\" onmouseover=\"this.style.background='#FFF3EE'\" "
                "onmouseout=\"this.style.background="
                "this.getAttribute('choose')==1?'#88A6FF':''\" "
                "onclick=\"jsnx.ContentX.doMatterSelect(this)"
                "\">*." +
                HtmlEncode(ToStr(m->Item("Ext"))) + "<br />";
            if (c == 1) {
                // Has to run before Width is read below, since the row's stored size may need
                // updating first.
                shared::UpdateMatterSize(*m);
                const int32_t width = ToLng(m->Item("Width"));
                // Only pictures wider than 150 are scaled down: 400 is shown at 150, while 120
                // keeps its own width.
                cell += "<img src=\"" +
                        HtmlEncode(shared::GetMatterURL(c, ToLng(m->Item("Intime")), mark,
                                                        ToStr(m->Item("Ext")))) +
                        "\"" + (width > 150 ? " width=\"150\"" : "") + " />";
            } else {
                cell += "<img src=\"images/" + shared::GetMatterFolder(c) + ".gif\" /><br />" +
                        HtmlEncode(ToStr(m->Item("Title")));
            }
            EchoLine("        " + cell + "</td>");
            if ((written + 1) % 4 == 0) EchoLine("    </tr>");
        }
    }
    // Fills up a last row that the loop left open. After 6 cells the remainder is 2, so two blank
    // cells follow and the row is closed; after 0, 4, 8 or 12 cells there is nothing to do.
    if (written % 4 != 0) {
        for (int i = written % 4; i < 4; ++i) EchoLine("        <td width=\"25%\">&nbsp;</td>");
        EchoLine("    </tr>");
    }
    const int32_t num = page.PageNum();
    const int32_t total = page.TotalPage();
    // An inactive link becomes plain text. On page 1 of 3 the first two labels are plain, while
    // the next two lead to pages 2 and 3.
    auto link = [&](bool active, std::string_view label, int32_t to) {
        return active ? "<a href=\"javascript:void(0)\" onclick=\"" + go(std::to_string(to)) +
                            "\">" + std::string(label) + "</a>"
                      : std::string(label);
    };
    EchoLine("    <tr class=\"winT4\"><td colspan=\"4\" align=\"right\">共" +
             std::to_string(page.TotalRow()) + "条信息 " + std::to_string(page.PageSize()) +
             "条/页 " + std::to_string(num) + "/" + std::to_string(total) + "页 " +
             link(num >= 2, "首  页", 1) + " " + link(num >= 2, "上一页", num - 1) + " " +
             link(num < total, "下一页", num + 1) + " " + link(num < total, "尾  页", total) +
             " 跳到 <input type=\"text\" name=\"PageX\" id=\"PageX\" class=\"txt\" "
             "style=\"width:30px\" value=\"" +
             std::to_string(num) +
             "\" /> 页 <input type=\"button\" class=\"btn\" value=\"GO\" onclick=\"" +
             go("document.getElementById('PageX').value") + "\" /></td></tr>");
    EchoLine("</table>");
    EchoLine("</form>");
    // The recordset is closed only at the end, and only if Exec returned one.
    if (rs) rs->Close();
}

}  // namespace zv::admin

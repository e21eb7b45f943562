// IMatter's list fragment: its filters, order and group rule, the rows with their tooltips, and
// the stored size of a picture fixed as its row is written.
#include <cstdio>
#include <string>

#include "content/matter.hpp"
#include "shell/env.hpp"
#include "shell/list.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

constexpr ListButton kButtons[] = {
    {"隐藏", "changeAll(this.form, 0)"},
    {"恢复", "changeAll(this.form, 1)"},
    {"删除", "removeAll(this.form)"},
    {"生成内容", "makeContent(this.form)"},
    {"清空缓存", "cache()"},
    {"搜索", "query(this.form)"},
};

// pager_span equals the eleven cells that ShowList writes in its heading and in each row, so
// adding or dropping a column there means revisiting the spans here.
const ListLook kLook{.client = "jsnx.Matter",
                     .row_class = "winT4",
                     .toolbar_span = 10,
                     .buttons = kButtons,
                     .keyword_id = "_keyword_",
                     .toolbar_note = "",
                     .pager_span = 11,
                     .empty_text = "尚无任何素材",
                     .empty_class = "winT4",
                     .empty_span = 10,
                     .view_right = "",
                     .refusal = "",
                     .trim_keyword = false};

// The index in this array is the number that the headings pass to doSort and that ShowList keeps
// in sort. Only these names reach ORDER BY, so request text never enters the SQL there. The lookup
// loop in ShowList runs to a fixed 3 and has to grow with the array.
constexpr std::string_view kSortColumns[] = {"SeqId", "Hit", "Download"};

// Builds the filter box that sits in the heading row. A change stores the value in
// jsnx.Matter.stat and reloads from page 0, since the old page number may not exist under the new
// filter. The values 0 and 1 are compared with the Hidden column; 100 stands for no filter.
std::string StatSelect(int16_t stat) {
    std::string out =
        R"~(<select id="_stat_" class="sel" onchange="jsnx.Matter.stat=this.value;jsnx.Matter.doPage(0)">)~";
    const std::pair<int16_t, std::string_view> options[] = {
        {100, "状态"}, {0, "正常"}, {1, "隐藏"}};
    for (const auto& [value, label] : options) {
        out += "<option value=\"" + std::to_string(value) + "\"" +
               std::string(SelectedAttr(value == stat)) + ">" + std::string(label) + "</option>";
    }
    return out + "</select>";
}

// The tooltip of a row: name, source, remark and the day of the import, the texts HTML-encoded.
std::string MatterTip(const runtime::ITable& m) {
    return "名称：" + HtmlEncode(ToStr(m.Item("Title"))) + "\r\n来自：" +
           HtmlEncode(ToStr(m.Item("Source"))) + "\r\n备注：" +
           HtmlEncode(ToStr(m.Item("Content"))) + "\r\n时间：" +
           shared::FormatDate(shared::StampToDate(ToLng(m.Item("Intime"))), "YYYY-MM-DD") + "\r\n";
}

// Divides by 1024 and keeps two decimals: 1536 bytes give "1.50 KB". The largest int32_t gives
// "2097152.00 KB", well within the 32-byte buffer.
std::string Kilobytes(int32_t bytes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f KB", static_cast<double>(bytes) / 1024.0);
    return buffer;
}

}  // namespace

void IMatter::ShowList() {
    ListFragment fragment(kLook, Reader());
    auto number = [&](std::string_view name) {
        return shared::ToInt(platform::Variant(Reader().QueryString(name, 936)));
    };
    const int16_t category = number("Category");
    const int16_t stat = number("Stat");
    const bool descending = number("SortType") == 1;
    const std::string sort_param = Reader().QueryString("Sort", 936);
    // A Sort value that matches no column exactly, case included, leaves 0 and so orders by SeqId;
    // "Hit" gives 1 and "Download" 2.
    int sort = 0;
    for (int i = 0; i < 3; ++i) {
        if (sort_param == kSortColumns[i]) sort = i;
    }

    ListQuery query;
    query.table = "ZAVIO_MATTER";
    // The keyword may match in either Title or Content. The filters below each begin with AND, so
    // they narrow the condition already held in where.
    query.where += KeywordCondition(fragment.Keyword(), {"Title", "Content"}, " OR ");
    // Both 0 and 100 mean every category here, whereas for the state below 0 is a real value (not
    // hidden) and only 100 lifts the filter.
    if (category != 0 && category != 100)
        query.where += " AND Category=" + std::to_string(category);
    if (stat != 100) query.where += " AND Hidden=" + std::to_string(stat);
    // With MatterGroup set to "1", an administrator whose power status is not 1 sees only the rows
    // of their own GroupId. This limits the listing alone; it does not guard the actions on an
    // item.
    if (ToStr(Kernel().Config("MatterGroup")) == "1" && Power().Status() != 1)
        query.where += " AND GroupId=" + std::to_string(ToLng(Admin().Item("GroupId")));
    query.sort = std::string(kSortColumns[sort]) + (descending ? " DESC" : " ASC");
    query.descending = descending;
    // Data type 1 is kept only for the SeqId order; sorting by Hit or Download passes 0 in its
    // place. Other data types go through unchanged.
    query.data_type = DataType() == 1 && sort != 0 ? int16_t{0} : DataType();

    // Only the two arrows the skin has: another SortType orders ascending and shows that.
    const std::string arrow = std::string(R"(<img src="images/qd_select)") +
                              (descending ? "1" : "0") + R"(.gif" border="0" align="absBottom" />)";
    // The fragment gets the query and two callbacks, one for the heading row and one for a media
    // row. Both must write the same number of cells in the same order.
    fragment.Write(
        query,
        [&] {
            auto cell = [](std::string_view width, const std::string& content) {
                EchoLine("        <td width=\"" + std::string(width) + "\">" + content + "</td>");
            };
            // The arrow is added only to the heading whose number equals the current sort, so it
            // shows both the column and the direction in force.
            auto sorter = [&](int n, std::string_view label) {
                return R"(<b style="color:#800040;cursor:pointer" onclick="jsnx.Matter.doSort()" +
                       std::to_string(n) + ")\">" + std::string(label) + "</b>" +
                       (sort == n ? arrow : "");
            };
            EchoLine("    <tr class=\"winT0\">");
            cell("6%", "<b>选择</b>");
            cell("6%", "<b>类型</b>");
            // Number 0 is SeqId, so clicking the name heading orders by the item's number and not
            // by its title.
            cell("24%", sorter(0, "素材名称"));
            cell("8%", "<b>所属用户</b>");
            cell("6%", "<b>格式</b>");
            cell("8%", "<b>尺寸</b>");
            cell("10%", "<b>大小</b>");
            cell("8%", sorter(1, "点击"));
            cell("8%", sorter(2, "下载"));
            cell("8%", StatSelect(stat));
            cell("8%", "<b>管理</b>");
            EchoLine("    </tr>");
        },
        [&](runtime::ITable& m) {
            // Has to run before Width and Height are read below, because it may correct them in
            // the row; read earlier, the old size would be shown and the thumbnail limit
            // misjudged.
            shared::UpdateMatterSize(m);
            const int32_t id = ToLng(m.Item("SeqId"));
            const int16_t kind = shared::ToInt(m.Item("Category"));
            const shared::Timeval intime = ToLng(m.Item("Intime"));
            const int32_t mark = ToLng(m.Item("Mark"));
            const std::string ext = ToStr(m.Item("Ext"));
            const int32_t width = ToLng(m.Item("Width"));
            const int32_t hidden = ToLng(m.Item("Hidden"));
            const int32_t user = ToLng(m.Item("UserId"));
            // Encoded once here, as the same address goes into both the link and the picture's src
            // attribute.
            const std::string url = HtmlEncode(shared::GetMatterURL(kind, intime, mark, ext));
            const std::string sid = std::to_string(id);
            EchoLine(R"(    <tr class="winT4" style="cursor:default" )"
                     R"(onmouseover="this.style.background='#F0F0F0'" )"
                     R"(onmouseout="this.style.background=''">)");
            EchoLine("        " + ListCheckCell("SeqId", id));
            EchoLine("        <td align=\"center\">" + shared::GetMatterTitle(kind) + "</td>");
            std::string title = "<a href=\"" + url + R"(" class="a1" target="_blank">)";
            // Only pictures (category 1) get a thumbnail. One 800 pixels wide is shown at 150,
            // while one of 120 gets no width attribute and keeps its own size.
            if (kind == 1) {
                title += "<img src=\"" + url + R"(" border="0" align="absBottom")" +
                         (width > 150 ? R"( width="150")" : "") + " /><br />";
            }
            title += HtmlEncode(ToStr(m.Item("Title"))) + "</a>";
            // MatterTip has already encoded its texts, so encoding the result again would show the
            // entities literally.
            EchoLine("        <td title=\"" + MatterTip(m) + "\">" + title + "</td>");
            EchoLine("        <td>" +
                     (user != 0 ? R"~(<a href="javascript:void(0)" onclick="getUserDetail()~" +
                                      std::to_string(user) + ")\">" +
                                      HtmlEncode(ToStr(m.Item("UserName"))) + "</a>"
                                : std::string("&nbsp;")) +
                     "</td>");
            EchoLine("        <td align=\"center\">" + HtmlEncode(ext) + "</td>");
            EchoLine("        <td align=\"right\">" + std::to_string(width) + "x" +
                     std::to_string(ToLng(m.Item("Height"))) + "</td>");
            // The size comes from the file on disk, not from a column, so each listed row costs a
            // file lookup.
            EchoLine(
                "        <td align=\"right\">" +
                Kilobytes(shared::GetFileLength(shared::GetMatterPath(kind, intime, mark, ext))) +
                "</td>");
            EchoLine("        <td align=\"right\">" + std::to_string(ToLng(m.Item("Hit"))) +
                     "</td>");
            EchoLine("        <td align=\"right\">" + std::to_string(ToLng(m.Item("Download"))) +
                     "</td>");
            // The icon's id carries the row's SeqId, such as _stat_42 for item 42, which keeps it
            // unique within the list.
            EchoLine(R"(        <td align="center"><img id="_stat_)" + sid +
                     R"(" src="images/qd_stat)" + (hidden == 1 ? "1" : "0") +
                     R"(.gif" border="0" align="absMiddle" /></td>)");
            // The stat attribute holds the row's Hidden value for the script. Option 2 keeps its
            // number in both states; only its caption switches between hide and restore.
            EchoLine(R"(        <td align="center"><select name="control" stat=")" +
                     std::to_string(hidden) + "\" onchange=\"jsnx.Matter.control(this, " + sid +
                     R"~()"><option value="0">管理</option><option value="1">编辑</option>)~" +
                     "<option value=\"2\">" + (hidden == 1 ? "恢复" : "隐藏") +
                     R"(</option><option value="3">删除</option></select></td>)");
            EchoLine("    </tr>");
        });
}

}  // namespace zv::admin

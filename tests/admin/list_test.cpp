// The shared list furniture: a list of advertisements written through the list fragment (its
// refusal, empty, data, toolbar and pager rows, the keyword search and box), and the frame page
// with its list panel.
#include <gtest/gtest.h>

#include "console_site.hpp"
#include "shell/answer.hpp"
#include "shell/list.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {
namespace {

// Drives the list functions of shell/list.hpp with a list of advertisements and compares the
// markup they write. AdsLook describes the list, AddAds fills its table straight through the
// database, and Fragment runs one request from the query string to the finished body, with the
// heading and each row written by callbacks. The last test writes the page around the list
// instead, where the list cell is still empty.
constexpr ListButton kButtons[] = {
    {"新增", "add(this.form)"}, {"删除", "removeAll(this.form)"}, {"搜索", "query(this.form)"}};
// The widths add up to 100% (8 + 84 + 8). kHeading in the fixture spells out the same texts and
// widths, so the two must change together.
constexpr ListHeading kHeadings[] = {{"选择", "8%"}, {"标题", "84%"}, {"管理", "8%"}};
// Values start at 1 because the control cell writes an option of its own with value 0, 管理, in
// front of them.
constexpr ListOption kOptions[] = {{"1", "编辑"}, {"2", "删除"}};

// The client name is put before each button's call, so add(this.form) becomes
// jsnx.Ads.add(this.form). The toolbar spans 7 columns because its select-all checkbox takes a
// cell of its own: 1 + 7 matches the 8 of the pager and of the empty row.
ListLook AdsLook() {
    ListLook look;
    look.client = "jsnx.Ads";
    look.row_class = "winT1";
    look.toolbar_span = 7;
    look.buttons = kButtons;
    look.pager_span = 8;
    look.empty_text = "尚无任何广告";
    look.empty_class = "winT1";
    look.empty_span = 8;
    look.view_right = "ViewAds";
    look.refusal = "您没有查看广告的权限";
    return look;
}

class ListTest : public testing::ConsoleTest {
protected:
    // The fragment for the query string, written as a list of ads titled by the search.
    std::string Fragment(const std::string& query, bool may_view = true, bool trim = true) {
        // The query is appended to an existing parameter, so it must be empty or begin with an
        // ampersand, and it must already be URL encoded.
        auto page = StartPage("GET", "/admin_ads.asp?Handle=list" + query);
        Bound bound(*page);
        auto power = std::make_shared<IPower>();
        // Must name the same right as look.view_right; its value, 1 or 0, decides between the rows
        // and the refusal.
        power->SetItem("ViewAds", platform::Variant(may_view ? 1 : 0));
        AdminEnv().power = power;
        auto reader = page->context->Server()->CreateObjectAs<markup::IIO>("ZVMarkup.IIO");
        ListLook look = AdsLook();
        look.trim_keyword = trim;
        ListFragment fragment(look, *reader);
        ListQuery q;
        q.table = "ZAVIO_ADS";
        // KeywordCondition gives either nothing or text that begins with AND, so there has to be a
        // condition before it; 1=1 serves when no keyword was sent.
        q.where = "1=1" + KeywordCondition(fragment.Keyword(), {"Title", "Content"});
        q.sort = "SeqId DESC";
        // Repeats the direction already given in the sort text, so the two must be changed
        // together.
        q.descending = true;
        fragment.Write(
            q, [] { WriteListHeading(kHeadings); },
            [](const runtime::ITable& row) {
                // One SeqId feeds both the checkbox and the control cell. The title has to be
                // encoded in this callback, because the line is echoed as raw markup.
                const int32_t id = shared::ToLng(row.Item("SeqId"));
                shared::EchoLine("    <tr class=\"winT1\">" + ListCheckCell("SeqId", id) + "<td>" +
                                 platform::HtmlEncode(shared::ToStr(row.Item("Title"))) + "</td>" +
                                 ListControlCell("jsnx.Ads", id, kOptions) + "</tr>");
            });
        // Checked inside the helper, so these hold for the refused and empty lists as well as for
        // filled ones.
        EXPECT_EQ(page->context->Response()->Charset(), "utf-8");
        EXPECT_EQ(page->context->Response()->ContentType(), "text/xml");
        return page->Body();
    }
    // Inserts one row per call of Direct, doubling quotes so that O'Neil becomes O''Neil in the
    // SQL literal. The content is c in each row, so the searches below can only tell the rows
    // apart by title.
    void AddAds(int n, const std::string& title = "ad") {
        for (int i = 0; i < n; ++i) {
            site_.Direct("INSERT INTO ZAVIO_ADS (Title,Content) VALUES ('" +
                         platform::Replace(title, "'", "''") + "','c')");
        }
    }
    // Counts matches that do not overlap, moving on by the length of the text each time. The text
    // must not be empty, or the search would never advance.
    static int Occurrences(const std::string& text, std::string_view what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos;
             at = text.find(what, at + what.size()))
            ++n;
        return n;
    }
    static bool Has(const std::string& body, std::string_view text) {
        return body.find(text) != std::string::npos;
    }

    static constexpr std::string_view kTable =
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" align=\"center\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse;word-break:break-all;word-wrap:break-word\">\r\n";
    static constexpr std::string_view kHeading =
        "    <tr class=\"winT0\">\r\n        <td width=\"8%\"><b>选择</b></td>\r\n        <td "
        "width=\"84%\"><b>标题</b></td>\r\n"
        "        <td width=\"8%\"><b>管理</b></td>\r\n    </tr>\r\n";
};

// The keyword is a single blank: trimmed, it adds no condition, yet the box must show it as it was
// sent, value=" ". Comparing the whole body also proves that no pager row is written.
TEST_F(ListTest, AnEmptyListShowsItsTextAndTheToolbarButNoPager) {
    const std::string body = Fragment("&Keyword=%20");
    EXPECT_EQ(body, std::string(kTable) + std::string(kHeading) +
                        "    <tr class=\"winT1\">\r\n        <td "
                        "colspan=\"8\">尚无任何广告</td>\r\n    </tr>\r\n"
                        "    <tr class=\"winT1\">\r\n        <td align=\"center\"><input "
                        "type=\"checkbox\" onclick=\"chkAll(this)\" /></td>\r\n"
                        "        <td colspan=\"7\"><input type=\"button\" class=\"btn\" "
                        "value=\"新增\" onclick=\"jsnx.Ads.add(this.form)\" /> "
                        "<input type=\"button\" class=\"btn\" value=\"删除\" "
                        "onclick=\"jsnx.Ads.removeAll(this.form)\" /> "
                        "<input type=\"button\" class=\"btn\" value=\"搜索\" "
                        "onclick=\"jsnx.Ads.query(this.form)\" /> "
                        "<input type=\"text\" name=\"Keyword\" class=\"txt\" value=\" \" "
                        "/></td>\r\n    </tr>\r\n</table>\r\n");
}

// Three rows exist, so their absence is due to the missing right alone. The refusal stands
// directly in the table, without a row, toolbar or pager.
TEST_F(ListTest, WithoutTheViewRightOnlyTheRefusalFollowsTheHeading) {
    AddAds(3);
    EXPECT_EQ(Fragment("", false),
              std::string(kTable) + std::string(kHeading) + "您没有查看广告的权限\r\n</table>\r\n");
}

TEST_F(ListTest, PagesOfTwentyWithTheirPagerLinks) {
    // Twenty rows fill exactly one page, the edge at which a second page must not yet appear.
    AddAds(20);
    const std::string one = Fragment("");
    EXPECT_EQ(Occurrences(one, "<input type=\"checkbox\" id=\"SeqId\" name=\"SeqId\""), 20);
    EXPECT_TRUE(Has(
        one,
        "<td colspan=\"8\" "
        "align=\"right\">共20条信息&nbsp;&nbsp;20条/页&nbsp;&nbsp;1/1页&nbsp;&nbsp;"
        "<a href=\"javascript:void(0)\" class=\"a1\">首  页</a>&nbsp;<a "
        "href=\"javascript:void(0)\" "
        "class=\"a1\">上一页</a>&nbsp;<a href=\"javascript:void(0)\" class=\"a1\">下一页</a>&nbsp;"
        "<a href=\"javascript:void(0)\" class=\"a1\">尾  页</a>&nbsp;&nbsp;跳到 <input "
        "type=\"text\" "
        "id=\"_page\" class=\"txt\" style=\"width:30px\" /> 页 <input type=\"button\" "
        "class=\"btn\" "
        "value=\"GO\" onclick=\"jsnx.Ads.doPage(document.getElementById('_page').value)\" /></td>"))
        << one;
    // On a single page the four links have no onclick, so the only doPage call left is that of the
    // GO button.
    EXPECT_EQ(Occurrences(one, "onclick=\"jsnx.Ads.doPage("), 1);

    // The twenty-first row starts a second page, so on page 1 both the next and the last link lead
    // to page 2.
    AddAds(1);
    const std::string first = Fragment("&Page=1");
    EXPECT_TRUE(Has(first, "1/2页"));
    EXPECT_TRUE(Has(first,
                    "onclick=\"jsnx.Ads.doPage(2)\">下一页</a>&nbsp;<a href=\"javascript:void(0)\" "
                    "class=\"a1\" "
                    "onclick=\"jsnx.Ads.doPage(2)\">尾  页</a>"));
    // Page 9 lies beyond the end and is brought back to the last page, 2, which holds the 21 - 20
    // = 1 remaining row.
    const std::string second = Fragment("&Page=9");
    EXPECT_EQ(Occurrences(second, "name=\"SeqId\""), 1);
    EXPECT_TRUE(Has(second, "2/2页"));
    EXPECT_TRUE(Has(second,
                    "onclick=\"jsnx.Ads.doPage(1)\">首  页</a>&nbsp;<a href=\"javascript:void(0)\" "
                    "class=\"a1\" "
                    "onclick=\"jsnx.Ads.doPage(1)\">上一页</a>"));
    // The text stops before the row's id, which the test does not need to know.
    EXPECT_TRUE(Has(second, "<select class=\"sel\" onchange=\"jsnx.Ads.control(this, "));
    EXPECT_TRUE(Has(second,
                    "><option value=\"0\">管理</option><option value=\"1\">编辑</option><option "
                    "value=\"2\">删除</option></select>"));
}

TEST_F(ListTest, TheKeywordIsSearchedLiterallyAndShownEncoded) {
    AddAds(2);
    AddAds(1, "<O'Neil>");
    // Decodes to <O'Neil> with a blank on either side. The search uses it without the blanks and
    // finds one of the three rows, while the box keeps them.
    const std::string found = Fragment("&Keyword=%20%3CO'Neil%3E%20");
    EXPECT_EQ(Occurrences(found, "name=\"SeqId\""), 1);
    EXPECT_TRUE(Has(found, "<td>&lt;O'Neil&gt;</td>"));
    EXPECT_TRUE(Has(found, "name=\"Keyword\" class=\"txt\" value=\" &lt;O'Neil&gt; \" />"));
    // Untrimmed, the blanks are part of what is searched for.
    EXPECT_TRUE(Has(Fragment("&Keyword=%20%3CO'Neil%3E%20", true, false), "尚无任何广告"));
    // The quote is doubled in each column's pattern, and the alternatives stand in parentheses so
    // that the AND applies to both of them together.
    EXPECT_EQ(KeywordCondition("a'b", {"Title", "Content"}),
              " AND (Title LIKE '%a''b%' Or Content LIKE '%a''b%')");
    EXPECT_EQ(KeywordCondition("", {"Title"}), "");
}

TEST_F(ListTest, TheFramePageHoldsThePanelAndTheHiddenFrame) {
    auto page = StartPage("GET", "/admin_ads.asp");
    Bound bound(*page);
    const ListLook look = AdsLook();
    // The panel is written from inside the callback, so it lands between the page's head and the
    // closing lines, with BeginPanel and EndPanel around it.
    WriteListFramePage(" - 广告管理", {"jsnx.ScriptName = \"/admin_ads.asp\";"}, "images/zv_ads.js",
                       [&] {
                           BeginPanel(0);
                           WriteListPanel(look, "所有广告", "刷新广告列表");
                           EndPanel();
                       });
    const std::string body = page->Body();
    EXPECT_TRUE(Has(body, "<title>Zavio v1.3 - 广告管理</title>"));
    // The caption comes first, the caller's script lines follow, and then the script block ends.
    EXPECT_TRUE(
        Has(body, "jsnx.Caption = \"Zavio\";\r\njsnx.ScriptName = \"/admin_ads.asp\";\r\n-->"));
    EXPECT_TRUE(
        Has(body, "<script language=\"javascript\" src=\"images/zv_ads.js\"></script>\r\n</head>"));
    EXPECT_TRUE(
        Has(body,
            "<tr id=\"child_0\" style=\"display:none\">\r\n                                <td>\r\n"
            "<form id=\"frmMain_0\" onsubmit=\"return false\">"));
    EXPECT_TRUE(Has(body,
                    "<td class=\"winT0\" colspan=\"2\"><b>所有广告</b> <a "
                    "href=\"javascript:void(0)\" class=\"a1\" "
                    "onclick=\"jsnx.Ads.doPage(jsnx.Ads.page)\">刷新广告列表</a></td>"));
    // The panel writes this cell empty: no advertisement rows are part of the frame page itself.
    EXPECT_TRUE(Has(body, "<td colspan=\"2\" id=\"_list_\"></td>"));
    EXPECT_TRUE(Has(
        body,
        "</table>\r\n<iframe id=\"console\" name=\"console\" frameborder=\"0\" scrolling=\"no\" "
        "width=\"100%\" height=\"30\"></iframe>\r\n</body>\r\n</html>\r\n"));
}

}  // namespace
}  // namespace zv::admin

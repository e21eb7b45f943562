// The member page and its list on both engines: the level filter, the search over nick, number and
// first handset, the four sort keys with their marks, the rows as written (encoded values, empty
// times, level and subscription names), the empty list and the missing right; and the frame pages
// of the member, order and handset classes.
#include <gtest/gtest.h>

#include "members_site.hpp"

namespace zv::admin {
namespace {

using testing::PowerWithout;

// Seeds four members next to the guest and checks the HTML that the admin pages return for them.
// SetUp inserts the rows through Put, and each test requests a page and compares what comes back:
// Listed reads the member ids in row order, and HeadingOf cuts out one heading cell so that a sort
// image can be tied to its label. The expected lists depend on the seeded values, so changing a
// row means working through the cases again. The last test needs no rows and looks only at the
// frame pages. Every test runs once per engine.
class UserListTest : public testing::MembersSite {
protected:
    void SetUp() override {
        MembersSite::SetUp();
        // A skip raised in the base SetUp returns only from that function, so without this check
        // the inserts would still run.
        if (IsSkipped()) return;
        // The guest (UserId 10000000) comes with the database.
        Put(10000001, "alice", "13800000001", 9999, 5, 1715000000, 1715300000, "Nokia6600", 1);
        // The apostrophe in the nick tests quoting both on insert and in the keyword search.
        // RegisterTime 0 stands for never registered and must show as a blank.
        Put(10000002, "bob's", "13900000002", 99999, 50, 0, 1715200000, "SonyEricsson K700", 2);
        // Times are stored as UTC seconds and shown eight hours ahead: 1714000000 is 2024-04-24
        // 23:06:40 UTC and appears as 2024-04-25 07:06. MISC_ActionId 7 has no label, so its cell
        // stays empty.
        Put(10000003, "carol", "13700000003", 9, 1, 1714000000, 1715100000, "Nokia N70", 7);
        // Angle brackets in the nick and an ampersand in the number make a row that is only right
        // when both cells are encoded.
        Put(10000004, "<dave>", "1360000&4", 9, 20, 1713000000, 1715250000, "Motorola", 3);
    }
    void Put(int user_id, const std::string& nick, const std::string& mobile, int status, int pages,
             int registered, int last_used, const std::string& agent, int misc) {
        // Columns left out here keep the defaults of the table. Text values must go through
        // Quoted, since a nick such as bob's would otherwise end the SQL string early.
        Sql("INSERT INTO ZAVIO_USER "
            "(UserId,Nick,Mobile,Status,PageCount,RegisterTime,LastUsedTime,FirstUserAgent,"
            "MISC_ActionId) VALUES (" +
            std::to_string(user_id) + "," + Quoted(nick) + "," + Quoted(mobile) + "," +
            std::to_string(status) + "," + std::to_string(pages) + "," +
            std::to_string(registered) + "," + std::to_string(last_used) + "," + Quoted(agent) +
            "," + std::to_string(misc) + ")");
    }
    // The member ids of the fragment's rows, in order, from their check boxes.
    static std::vector<int> Listed(const std::string& fragment) {
        // The base class has to be named: this one-argument function hides the inherited one, so
        // an unqualified call with two arguments would not compile.
        return testing::MembersSite::Listed(fragment, "UserId");
    }
    // The heading cell of a label.
    static std::string HeadingOf(const std::string& fragment, std::string_view label) {
        // The closing tags are part of the search, so the same word elsewhere in the fragment does
        // not match. The result runs from the label to the end of its cell, which means an image
        // is seen only if it follows the label. A missing label gives an empty string, and the
        // image check then fails.
        const std::size_t at = fragment.find(std::string(label) + "</font></b>");
        if (at == std::string::npos) return {};
        return fragment.substr(at, fragment.find("</td>", at) - at);
    }
};

TEST_P(UserListTest, FiltersSearchesAndSorts) {
    constexpr int kGuest = 10000000, kA = 10000001, kB = 10000002, kC = 10000003, kD = 10000004;
    struct Case {
        // Appended directly after Handle=list, so each entry is empty or starts with an ampersand.
        const char* query;
        std::vector<int> listed;
        // Null skips the mark checks, as for the search that finds nobody.
        const char* marked;  // the heading that shows the sort image
        const char* image;
    };
    // The orders follow from SetUp. Ascending PageCount gives carol 1, alice 5, dave 20, bob's 50,
    // with the guest ahead of them. Keyword "o" with RegisterTime gives bob's 0, dave 1713000000,
    // carol 1714000000, alice 1715000000; dave matches only through Motorola and alice only
    // through Nokia6600. A Status of 0 or one that is no number filters nothing. SortType=1 turns
    // the order round and changes the image from qd_select0 to qd_select1.
    const Case cases[] = {
        {"", {kGuest, kA, kB, kC, kD}, "昵称", "qd_select0.gif"},
        {"&Status=9", {kC, kD}, "昵称", "qd_select0.gif"},
        {"&Status=0", {kGuest, kA, kB, kC, kD}, "昵称", "qd_select0.gif"},
        {"&Status=abc", {kGuest, kA, kB, kC, kD}, "昵称", "qd_select0.gif"},
        {"&Status=99999", {kB}, "昵称", "qd_select0.gif"},
        // Nick, handset number and first handset are searched; the keyword is trimmed.
        {"&Keyword=Nokia", {kA, kC}, "昵称", "qd_select0.gif"},
        {"&Keyword=139", {kB}, "昵称", "qd_select0.gif"},
        {"&Keyword=%20carol%20", {kC}, "昵称", "qd_select0.gif"},
        {"&Keyword=bob%27s", {kB}, "昵称", "qd_select0.gif"},
        {"&Keyword=%25", {kGuest, kA, kB, kC, kD}, "昵称", "qd_select0.gif"},
        {"&Keyword=nobody", {}, nullptr, nullptr},
        {"&Status=9&Keyword=Nokia", {kC}, "昵称", "qd_select0.gif"},
        {"&Sort=PageCount&SortType=1", {kB, kD, kA, kC, kGuest}, "访问", "qd_select1.gif"},
        {"&Sort=PageCount", {kGuest, kC, kA, kD, kB}, "访问", "qd_select0.gif"},
        {"&Sort=LastUsedTime&SortType=1&Status=9", {kD, kC}, "最后访问", "qd_select1.gif"},
        {"&Sort=RegisterTime&Keyword=o", {kB, kD, kC, kA}, "注册时间", "qd_select0.gif"},
        // Any other key, the column names in another case included, orders by SeqId.
        {"&Sort=Nick", {kGuest, kA, kB, kC, kD}, "昵称", "qd_select0.gif"},
        {"&Sort=Nick&SortType=1", {kD, kC, kB, kA, kGuest}, "昵称", "qd_select1.gif"},
        {"&Sort=pagecount", {kGuest, kA, kB, kC, kD}, "昵称", "qd_select0.gif"},
        {"&Sort=SeqId&SortType=1", {kD, kC, kB, kA, kGuest}, "昵称", "qd_select1.gif"},
    };
    for (const Case& c : cases) {
        const std::string fragment = Get(std::string("/admin_user.asp?Handle=list") + c.query);
        EXPECT_EQ(Listed(fragment), c.listed) << c.query;
        if (c.marked) {
            EXPECT_TRUE(Has(HeadingOf(fragment, c.marked), c.image)) << c.query << "\n" << fragment;
            // First and last position agree when there is a single mark. They would also agree
            // with none, which the check above rules out.
            EXPECT_EQ(fragment.find("qd_select"), fragment.rfind("qd_select"))
                << c.query << ": one mark only";
        }
    }
}

TEST_P(UserListTest, RowsShowTheMemberAsStoredAndEncoded) {
    // Send is used because the charset and content type are checked too. The upper-case LIST shows
    // that the handle is matched in any letter case.
    const auto reply = Send("GET", "/admin_user.asp?Handle=LIST&Status=9");
    EXPECT_EQ(reply.charset, "utf-8");
    EXPECT_EQ(reply.content_type, "text/xml");
    const std::string& f = reply.body;
    // The line break and indentation belong to the expected text, so the two cells must be
    // neighbours in one row.
    EXPECT_TRUE(Has(f, "<td>&lt;dave&gt;</td>\r\n        <td>1360000&amp;4</td>")) << f;
    EXPECT_FALSE(Has(f, "<dave>"));
    // carol: registered 2024-04-25 07:06:40, last seen 2024-05-08 00:40:00, an unknown MISC state.
    EXPECT_TRUE(Has(
        f,
        "<td align=\"center\">屏蔽用户</td>\r\n        <td align=\"right\">1</td>\r\n"
        "        <td align=\"right\">2024-04-25 07:06</td>\r\n"
        "        <td align=\"right\">2024-05-08 00:40</td>\r\n        <td align=\"center\"></td>"))
        << f;
    // This can only be dave's cell, from MISC_ActionId 3, because carol's is empty and the filter
    // lets no one else through.
    EXPECT_TRUE(Has(f, "<td align=\"center\">续订</td>"));
    EXPECT_TRUE(
        Has(f,
            "<select class=\"sel\" onchange=\"jsnx.User.control(this, 10000003)\"><option "
            "value=\"0\">管理"
            "</option><option value=\"1\">查看</option><option value=\"2\">移动</option><option "
            "value=\"3\">删除</option></select>"))
        << f;
    EXPECT_TRUE(Has(f, "onclick=\"jsnx.User.send(this.form)\""));
    EXPECT_TRUE(
        Has(f, "<font color=\"#0000FF\">手机号码为99910000000的用户是系统默认游客</font></td>"));
    // The total counts the filtered members, two of the five stored.
    EXPECT_TRUE(Has(f, "<td colspan=\"9\" align=\"right\">共2条信息"));

    // Never registered: a blank instead of a time.
    const std::string vip = Get("/admin_user.asp?Handle=list&Status=99999");
    EXPECT_TRUE(Has(vip, "<td align=\"right\">50</td>\r\n        <td align=\"right\">&nbsp;</td>"))
        << vip;
    EXPECT_TRUE(Has(vip, "<td align=\"center\">VIP 用户</td>"));
    EXPECT_TRUE(Has(vip, "<td align=\"center\">退订</td>"));
}

TEST_P(UserListTest, AnEmptyListKeepsItsToolbarAndARefusedOneShowsNoMember) {
    // The keyword decodes to a'<b, which tests the quote in the SQL and the bracket in the HTML at
    // once.
    const std::string empty = Get("/admin_user.asp?Handle=list&Keyword=a%27%3Cb");
    EXPECT_TRUE(Has(empty, "<tr class=\"winT4\">\r\n        <td colspan=\"9\">尚无任何用户</td>"))
        << empty;
    // The search box gets the keyword back with the bracket encoded; the apostrophe may stay as it
    // is inside double quotes.
    EXPECT_TRUE(Has(empty, "name=\"Keyword\" class=\"txt\" value=\"a'&lt;b\"")) << empty;
    EXPECT_TRUE(Has(empty, "onclick=\"chkAll(this)\""));
    EXPECT_FALSE(Has(empty, "条信息"));

    const std::string refused = Get("/admin_user.asp?Handle=list", PowerWithout({"ViewUser"}));
    // The refusal text follows the heading row directly, in place of the member rows and the
    // toolbar.
    EXPECT_TRUE(Has(refused, "<b>管理</b></td>\r\n    </tr>\r\n您没有查看用户的权限\r\n</table>"))
        << refused;
    EXPECT_TRUE(Listed(refused).empty());
    EXPECT_FALSE(Has(refused, "chkAll"));
}

TEST_P(UserListTest, ClassPagesHoldTheirListTabAndTheHiddenFrame) {
    struct Case {
        const char* page;
        const char* title;
        const char* script;
        const char* panel;  // a piece of the list tab
    };
    // The unknown handle foo on the UA page must lead to the same kind of frame page as no handle
    // at all.
    const Case cases[] = {
        {"/admin_user.asp", "<title>Zavio v1.3 - 用户管理</title>", "images/zv_user.js",
         "<b>所有用户</b> <select name=\"Parent\" class=\"sel\" onchange=\"jsnx.User.status = "
         "this.value; "
         "jsnx.User.doPage(0)\"><option value=\"0\">用户类型</option><option "
         "value=\"9\">屏蔽用户</option><option "
         "value=\"99\">删除用户</option><option value=\"999\">访问用户</option><option "
         "value=\"9999\">注册用户</option>"
         "<option value=\"99999\">VIP 用户</option></select> <a href=\"javascript:void(0)\" "
         "class=\"a1\" "
         "onclick=\"jsnx.User.doPage(jsnx.User.page)\">刷新用户列表</a>"},
        {"/admin_trade.asp", "<title>Zavio v1.3 - 订单管理</title>", "images/zv_trade.js",
         "<b>所有订单</b> <a href=\"javascript:void(0)\" class=\"a1\" "
         "onclick=\"jsnx.Trade.doPage(jsnx.Trade.page)\">"
         "刷新订单列表</a>"},
        {"/admin_ua.asp?Handle=foo", "<title>Zavio v1.3 - UA管理</title>", "images/zv_ua.js",
         "<b>所有UA</b> <a href=\"javascript:void(0)\" class=\"a1\" "
         "onclick=\"jsnx.UA.doPage(jsnx.UA.page)\">"
         "刷新UA列表</a>"},
        {"/admin_ads.asp", "<title>Zavio v1.3 - 广告管理</title>", "images/zv_ads.js",
         "<b>所有广告</b> <a href=\"javascript:void(0)\" class=\"a1\" "
         "onclick=\"jsnx.Ads.doPage(jsnx.Ads.page)\">"
         "刷新广告列表</a>"},
    };
    for (const Case& c : cases) {
        const std::string page = Get(c.page);
        EXPECT_TRUE(Has(page, c.title)) << c.page;
        EXPECT_TRUE(Has(page, std::string("<script language=\"javascript\" src=\"") + c.script +
                                  "\"></script>"))
            << c.page;
        EXPECT_TRUE(Has(page, c.panel)) << c.page << "\n" << page;
        EXPECT_TRUE(Has(page, "<tr id=\"child_0\" style=\"display:none\">"));
        EXPECT_TRUE(Has(page, "<form id=\"frmMain_0\" onsubmit=\"return false\">"));
        // The list cell arrives empty, since the rows come from a separate Handle=list request.
        EXPECT_TRUE(Has(page, "<td colspan=\"2\" id=\"_list_\"></td>"));
        EXPECT_TRUE(Has(page, "<iframe id=\"console\" name=\"console\""));
        EXPECT_FALSE(Has(page, "child_1"));
    }
}

// TEST_P bodies run only through this instantiation, once for each engine.
INSTANTIATE_TEST_SUITE_P(Engines, UserListTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin

// Advertisement administration on both engines: the list newest first with its columns, search
// and pages, the edit form, adding and saving with their checks, removal of the ticked ads, the
// four rights, typed text that holds the statements' placeholders or quotes, and the front's
// stored pages dropped after every change.
#include <gtest/gtest.h>

#include "members_site.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"

namespace zv::admin {
namespace {

using testing::kNowStamp;
using testing::PowerWithout;

// Each test starts with three ads, one of each kind, and drives the console by requests, then
// reads the answer or the table. Their Outime values are not in id order, so a list of 3, 2, 1
// shows sorting by number and not by that time.
class AdsConsoleTest : public testing::MembersSite {
protected:
    void SetUp() override {
        MembersSite::SetUp();
        // A skip in the base SetUp only leaves that function, so without this check the inserts
        // would run against a site that was not set up.
        if (IsSkipped()) return;
        // Category 0 is a link with its title and address, 1 a text held in Content, 2 an image
        // whose address is in Title. Markup, "&" and quotes are there for the encoding checks.
        Put(0, "Sports <news>", "http://a.example/?x=1&y=2", 12, 3, 1715000000);
        Put(1, "", "Read <a href=\"http://b.example/\">O'Neil</a>", 0, 0, 1715200000);
        Put(2, "http://img.example/ad.gif", "", 7, 1, 1715100000);
    }
    // Numbered by the database, as the add numbers them: 1, 2, 3 in this order.
    void Put(int category, const std::string& title, const std::string& content, int look, int hit,
             int outime) {
        // Intime is the same for the three ads and differs from each Outime, so mixing up the two
        // columns would show in the comparisons.
        Sql("INSERT INTO ZAVIO_ADS (Category,Title,Content,Look,Hit,Intime,Outime) VALUES (" +
            std::to_string(category) + "," + Quoted(title) + "," + Quoted(content) + "," +
            std::to_string(look) + "," + std::to_string(hit) + ",1714000000," +
            std::to_string(outime) + ")");
    }
    // Reads the ids from the row checkboxes in page order, so one comparison checks both which ads
    // are listed and their order.
    static std::vector<int> Listed(const std::string& fragment) {
        std::vector<int> ids;
        // The searched text ends just before the number; stoi then reads the digits and stops at
        // the closing quote.
        const std::string box = R"(<input type="checkbox" id="SeqId" name="SeqId" value=")";
        for (auto at = fragment.find(box); at != std::string::npos;
             at = fragment.find(box, at + 1)) {
            ids.push_back(std::stoi(fragment.substr(at + box.size())));
        }
        return ids;
    }
    // The ad's stored columns joined by "|", "" when there is no such row.
    std::string Ad(int id) {
        // Comparing the whole row also catches a change in a column that the request should have
        // left alone.
        return Value(
            "SELECT Category || '|' || Title || '|' || Content || '|' || Look || '|' || Hit || "
            "'|' || Intime || '|' || Outime FROM ZAVIO_ADS WHERE SeqId=" +
            std::to_string(id));
    }
    // Encoding lets "&", "=" and quotes in a value arrive as typed. Tests that need a field to be
    // absent, not just empty, write the body by hand.
    static std::string Fields(const std::string& category, const std::string& title,
                              const std::string& content) {
        return "Category=" + platform::UrlEncode(category) +
               "&Title=" + platform::UrlEncode(title) + "&Content=" + platform::UrlEncode(content);
    }
    std::string Root() const { return site_.site.dir.path(); }
};

TEST_P(AdsConsoleTest, ListsNewestFirstAndSearchesTitleAndContent) {
    // The word "example" occurs in the content of ads 1 and 2 and in the title of ad 3. The search
    // with OR must find nothing: if its quote ended the literal, the condition would hold for all
    // three ads.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"", {3, 2, 1}},
        {"&Keyword=example", {3, 2, 1}},
        {"&Keyword=news", {1}},             // title
        {"&Keyword=%20b.example%20", {2}},  // content, trimmed
        {"&Keyword=O%27Neil", {2}},         // a quote is searched as typed
        {"&Keyword=%27%20OR%20%271%27=%271", {}},
        {"&Keyword=%E5%B9%BF%E5%91%8A", {}},
    };
    for (const auto& [query, listed] : cases) {
        EXPECT_EQ(Listed(Get(std::string("/admin_ads.asp?Handle=list") + query)), listed) << query;
    }

    // The upper-case name shows that the handler is found in any case.
    const Reply reply = Send("GET", "/admin_ads.asp?Handle=LIST");
    EXPECT_EQ(reply.charset, "utf-8");
    EXPECT_EQ(reply.content_type, "text/xml");
    const std::string& f = reply.body;
    EXPECT_TRUE(Has(f,
                    "<td width=\"8%\"><b>选择</b></td>\r\n        <td width=\"8%\"><b>类型</b></td>"
                    "\r\n        <td width=\"22%\"><b>连接标题/图片地址</b></td>\r\n        <td "
                    "width=\"24%\"><b>连接地址/文本/图片连接</b></td>"))
        << f;
    // The row of ad 1: markup is encoded, Look 12 comes before Hit 3, and the date is Outime,
    // since 1715000000 is 2024-05-06 20:53 at UTC+8.
    EXPECT_TRUE(Has(f,
                    "value=\"1\" /></td>\r\n        <td align=\"center\">连接</td>\r\n        "
                    "<td>Sports &lt;news&gt;</td>\r\n        "
                    "<td>http://a.example/?x=1&amp;y=2</td>\r\n        <td "
                    "align=\"right\">12</td>\r\n        <td align=\"right\">3</td>\r\n        <td "
                    "align=\"right\">24-05-06 20:53</td>\r\n        <td align=\"center\"><select "
                    "class=\"sel\" onchange=\"jsnx.Ads.control(this, 1)\"><option "
                    "value=\"0\">管理</option><option value=\"1\">编辑</option><option "
                    "value=\"2\">删除</option></select></td>"));
    // Double quotes are encoded but the apostrophe stays as it is; the empty title still gets its
    // cell.
    EXPECT_TRUE(Has(f,
                    "<td align=\"center\">文本</td>\r\n        <td></td>\r\n        <td>Read &lt;a "
                    "href=&quot;http://b.example/&quot;&gt;O'Neil&lt;/a&gt;</td>"));
    EXPECT_TRUE(Has(f, "<td align=\"center\">图片</td>\r\n        <td>http://img.example/ad.gif"));
    EXPECT_TRUE(Has(f,
                    "<input type=\"button\" class=\"btn\" value=\"新增\" "
                    "onclick=\"jsnx.Ads.add(this.form)\" />"));
    EXPECT_TRUE(Has(f, "<tr class=\"winT1\">\r\n        <td colspan=\"8\" align=\"right\">共3条"));

    // A kind that no form makes is named as unknown.
    Sql("UPDATE ZAVIO_ADS SET Category=7 WHERE SeqId=3");
    // The kind is set by SQL because the add and save forms refuse 7. It changes ad 3, so it has
    // to follow the check of the image row above.
    EXPECT_TRUE(Has(Get("/admin_ads.asp?Handle=list"), "<td align=\"center\">未知</td>"));

    // A search without a hit shows the message row in place of the count, keeps the button row,
    // and puts the keyword back into its box encoded.
    const std::string none = Get("/admin_ads.asp?Handle=list&Keyword=%3Cnothing%3E");
    EXPECT_TRUE(Has(none, "<tr class=\"winT1\">\r\n        <td colspan=\"8\">尚无任何广告</td>"))
        << none;
    EXPECT_TRUE(Has(none, "<td colspan=\"7\"><input type=\"button\""));
    EXPECT_TRUE(Has(none, "name=\"Keyword\" class=\"txt\" value=\"&lt;nothing&gt;\""));
    EXPECT_FALSE(Has(none, "条信息"));
}

TEST_P(AdsConsoleTest, PagesHoldTwentyAds) {
    // With the three from SetUp this makes 21 ads, one more than a page holds. The first page
    // starts at 21 and the second is left with ad 1.
    for (int i = 0; i < 18; ++i) Put(0, "t" + std::to_string(i), "u", 0, 0, 0);
    const std::string first = Get("/admin_ads.asp?Handle=list");
    EXPECT_EQ(Listed(first).size(), 20U);
    EXPECT_EQ(Listed(first).front(), 21);
    EXPECT_TRUE(Has(first, "1/2页"));
    EXPECT_TRUE(Has(first, "onclick=\"jsnx.Ads.doPage(2)\">下一页</a>"));
    EXPECT_EQ(Listed(Get("/admin_ads.asp?Handle=list&Page=2")), std::vector<int>{1});
}

TEST_P(AdsConsoleTest, TheEditFormHoldsTheAdEncoded) {
    const std::string link = Get("/admin_ads.asp?Handle=modify&SeqId=1");
    EXPECT_TRUE(Has(link,
                    "<form id=\"frmTemplet\" onsubmit=\"return false\">\r\n<table "
                    "width=\"400\""))
        << link;
    EXPECT_TRUE(Has(link, "<td class=\"winT0\" colspan=\"2\"><b>编辑广告</b></td>"));
    // The stored kind decides which option is preselected; ad 1 has category 0.
    EXPECT_TRUE(Has(link,
                    "<option value=\"0\" selected=\"selected\">连接</option><option "
                    "value=\"1\">文本</option><option value=\"2\">图片</option>"));
    EXPECT_TRUE(Has(link,
                    "name=\"Title\" class=\"txt\" style=\"width:300px\" "
                    "value=\"Sports &lt;news&gt;\" /><br />连接标题或图片地址填在此处"));
    EXPECT_TRUE(Has(link,
                    "style=\"width:300px;height:100px\">http://a.example/?x=1&amp;y=2"
                    "</textarea>"));
    EXPECT_TRUE(
        Has(link, "<input type=\"button\" name=\"Accept\" class=\"btn\" value=\"确  定\" />"));
    EXPECT_TRUE(
        Has(link, "<input type=\"button\" name=\"Cancel\" class=\"btn\" value=\"取  消\" />"));
    // Ad 1 is a link, so its title box must stay open; the text ad below is the counterpart.
    EXPECT_FALSE(Has(link, "disabled=\"disabled\""));

    // A text ad has no title to edit.
    const std::string text = Get("/admin_ads.asp?Handle=modify&SeqId=2");
    EXPECT_TRUE(Has(text, "<option value=\"1\" selected=\"selected\">文本</option>"));
    EXPECT_TRUE(Has(text, "value=\"\" disabled=\"disabled\" />"));
    // The content sits inside a textarea, where unencoded markup could end the box early and spill
    // into the form.
    EXPECT_TRUE(
        Has(text, "&lt;a href=&quot;http://b.example/&quot;&gt;O'Neil&lt;/a&gt;</textarea>"));

    // An unknown id, text, a number with a letter behind it and no id get the same answer. If "1x"
    // were read as 1, ad 1 would open instead.
    for (const char* query : {"&SeqId=9", "&SeqId=abc", "&SeqId=1x", ""}) {
        const std::string missing = Get(std::string("/admin_ads.asp?Handle=modify") + query);
        EXPECT_TRUE(Has(missing, "<table width=\"250\"")) << query << missing;
        EXPECT_TRUE(Has(missing, "<td>找不到您要编辑的广告</td>")) << query;
        EXPECT_FALSE(Has(missing, "<form")) << query;
    }
}

TEST_P(AdsConsoleTest, AddingChecksTheKindsFieldsInOrderAndStoresTheAdTrimmed) {
    struct Case {
        std::string fields;
        const char* answer;
    };
    // The kind is tested first, then the title, then the content: a link with both fields empty is
    // told about the title. Blanks count as empty, and for an image the title box holds the
    // required address.
    const Case refusals[] = {
        {Fields("3", "t", "u"), "未知广告类型"},
        {Fields("-1", "t", "u"), "未知广告类型"},
        {Fields("0", "   ", "u"), "连接标题必须输入"},
        {Fields("0", "", ""), "连接标题必须输入"},
        {Fields("0", "t", " "), "连接地址必须输入"},
        // Not a number: a link, which then needs its title.
        {Fields("link", "", "u"), "连接标题必须输入"},
        {Fields("1", "t", "  "), "文本必须输入"},
        {Fields("2", "", "http://x.example/"), "图片地址必须输入"},
        {"Category=2&Content=x", "图片地址必须输入"},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(Post("/admin_ads.asp?Handle=add", c.fields), c.answer) << c.fields;
    // Still the three ads from SetUp, so no refusal stored a row.
    EXPECT_EQ(Count("ZAVIO_ADS"), 3);

    // Blanks surround each of the fields, the kind included, and must be gone from the stored row.
    const Reply reply = Send("POST", "/admin_ads.asp?Handle=add",
                             Fields(" 0 ", "  体育新闻 ", " http://c.example/ "));
    EXPECT_EQ(reply.body, "OK");  // no line end
    EXPECT_EQ(reply.content_type, "text/xml");
    const std::string stamp = std::to_string(kNowStamp);
    // The id 4 follows straight on from the fixture's ads. Both counters start at 0, and Intime
    // and Outime both take the test's current time.
    EXPECT_EQ(Ad(4), "0|体育新闻|http://c.example/|0|0|" + stamp + "|" + stamp);

    // A text ad keeps a posted title, a missing one is empty; an image ad needs no link.
    EXPECT_EQ(Post("/admin_ads.asp?Handle=add", Fields("1", " kept ", "<b>hi</b>")), "OK");
    EXPECT_EQ(Post("/admin_ads.asp?Handle=add", "Category=1&Content=only"), "OK");
    EXPECT_EQ(Post("/admin_ads.asp?Handle=add", Fields("2", "http://i.example/a.png", "")), "OK");
    EXPECT_EQ(Ad(5), "1|kept|<b>hi</b>|0|0|" + stamp + "|" + stamp);
    EXPECT_EQ(Ad(6), "1||only|0|0|" + stamp + "|" + stamp);
    EXPECT_EQ(Ad(7), "2|http://i.example/a.png||0|0|" + stamp + "|" + stamp);

    // Typed text that looks like the statement's placeholders, or holds quotes, is stored as typed.
    EXPECT_EQ(Post("/admin_ads.asp?Handle=add",
                   Fields("0", "it's $(Content)", "$(Title)','x');DROP TABLE ZAVIO_ADS;--")),
              "OK");
    // Filling the title first and then searching the result again would replace its "$(Content)"
    // with the address. The stored row shows that neither field was put into the other.
    EXPECT_EQ(Ad(8), "0|it's $(Content)|$(Title)','x');DROP TABLE ZAVIO_ADS;--|0|0|" + stamp + "|" +
                         stamp);
    // Three ads from SetUp and five added ones; the table is still there after the text with DROP
    // TABLE.
    EXPECT_EQ(Count("ZAVIO_ADS"), 8);
}

TEST_P(AdsConsoleTest, SavingChangesKindTitleAndTextAndKeepsTheCounts) {
    // The blank content is accepted because the ad becomes an image, which needs just its address
    // in the title.
    EXPECT_EQ(Post("/admin_ads.asp?Handle=Modify&SeqId=1", Fields("2", " pic $(SeqId) ", " ")),
              "OK");
    // Look 12, Hit 3 and both times are as SetUp stored them; saving does not set Outime to the
    // current time as adding does.
    EXPECT_EQ(Ad(1), "2|pic $(SeqId)||12|3|1714000000|1715000000");
    // The neighbouring ad is compared to show that the update was limited to the requested id.
    EXPECT_EQ(Ad(2), "1||Read <a href=\"http://b.example/\">O'Neil</a>|0|0|1714000000|1715200000");

    const std::pair<std::string, const char*> refusals[] = {
        {Fields("5", "t", "u"), "未知广告类型"},
        {Fields("0", "t", ""), "连接地址必须输入"},
        {Fields("1", "t", ""), "文本必须输入"},
    };
    for (const auto& [fields, answer] : refusals)
        EXPECT_EQ(Post("/admin_ads.asp?Handle=modify&SeqId=3", fields), answer) << fields;
    // The posted fields are valid here, so the id alone causes the answer. "3.5x" must not be cut
    // down to 3, which exists.
    for (const char* query : {"&SeqId=9", "&SeqId=", "&SeqId=3.5x", ""}) {
        EXPECT_EQ(Post(std::string("/admin_ads.asp?Handle=modify") + query, Fields("0", "a", "b")),
                  "找不到您要编辑的广告")
            << query;
    }
    EXPECT_EQ(Ad(3), "2|http://img.example/ad.gif||7|1|1714000000|1715100000");
    // No row took the title "a", so none of the four requests saved to some other ad.
    EXPECT_EQ(Count("ZAVIO_ADS", "Title='a'"), 0);
}

TEST_P(AdsConsoleTest, RemovalTakesOnlyTheTickedAds) {
    // Nothing ticked, or an id that does not exist, still answers OK and removes nothing.
    EXPECT_EQ(Post("/admin_ads.asp?Handle=remove", ""), "OK");
    EXPECT_EQ(Post("/admin_ads.asp?Handle=remove", "SeqId=9"), "OK");
    EXPECT_EQ(Count("ZAVIO_ADS"), 3);
    // Pieces that are no id, or 0, name nothing; the host joins repeated fields with ", ".
    EXPECT_EQ(Post("/admin_ads.asp?Handle=remove", "SeqId=1,,0,x,2x,-3&SeqId=%203%20"), "OK");
    // Ids 1 and 3 were named, the latter in the second field and with blanks around it. Ad 2 stays
    // because "2x" is not read as 2.
    EXPECT_EQ(Column("SELECT SeqId FROM ZAVIO_ADS"), std::vector<std::string>{"2"});
}

TEST_P(AdsConsoleTest, EachHandlerNeedsItsRightAndChangesNothingWithoutIt) {
    // Without the right the table head is still sent, but the message takes the place of the rows
    // and the search box is gone.
    const std::string list = Get("/admin_ads.asp?Handle=list", PowerWithout({"ViewAds"}));
    EXPECT_TRUE(Has(list,
                    "<td width=\"8%\"><b>管理</b></td>\r\n    </tr>\r\n您没有查看广告的权限\r\n"
                    "</table>"))
        << list;
    EXPECT_TRUE(Listed(list).empty());
    EXPECT_FALSE(Has(list, "Keyword"));

    const std::string form =
        Get("/admin_ads.asp?Handle=modify&SeqId=1", PowerWithout({"ModifyAds"}));
    EXPECT_TRUE(Has(form, "<td>您没有编辑广告的权限</td>")) << form;
    // The refusal must not carry the ad's data along; "Sports" is part of its title.
    EXPECT_FALSE(Has(form, "Sports"));

    struct Case {
        const char* target;
        std::string fields;
        const char* right;
        const char* answer;
    };
    // The fields would pass the other checks and the ids exist, so the withheld right is what
    // causes each refusal.
    const Case cases[] = {
        {"/admin_ads.asp?Handle=add", Fields("0", "t", "u"), "AddAds", "您没有添加广告的权限"},
        {"/admin_ads.asp?Handle=modify&SeqId=1", Fields("0", "t", "u"), "ModifyAds",
         "您没有编辑广告的权限"},
        {"/admin_ads.asp?Handle=remove", "SeqId=1,2,3", "DeleteAds", "您没有删除广告的权限"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post(c.target, c.fields, PowerWithout({c.right})), c.answer) << c.right;
    }
    // An answer alone would not prove that nothing happened, so the count and the ad that two of
    // the requests aimed at are compared too.
    EXPECT_EQ(Count("ZAVIO_ADS"), 3);
    EXPECT_EQ(Ad(1), "0|Sports <news>|http://a.example/?x=1&y=2|12|3|1714000000|1715000000");
}

TEST_P(AdsConsoleTest, EveryChangeDropsTheFrontsStoredPages) {
    // One stored page of each kind: home, section list and content. The content page lies a day
    // folder deeper, so clearing the section folders alone would leave it behind.
    const char* const files[] = {"cache/index.xml", "cache/staple5/index_1.xml",
                                 "cache/staple5/20240510/content_7_1.xml"};
    // Writes the pages and their cache entries afresh; each successful change removes them, so
    // this must run before every request that is checked.
    const auto store = [&] {
        for (const char* file : files) site_.site.dir.Write(file, "x");
        SetEntry("Zavio.Index", platform::Variant("home"));
        SetEntry("Zavio.Staple.5.1", platform::Variant("list"));
        SetEntry("Zavio.Content.7.1", platform::Variant("page"));
    };
    // Looks on disk and in the application cache, since a page left in either place could still be
    // served.
    const auto all_gone = [&](const std::string& what) {
        for (const char* file : files) {
            EXPECT_FALSE(platform::fs::Exists(Root() + "/" + file)) << what << " " << file;
        }
        for (const char* entry : {"Zavio.Index", "Zavio.Staple.5.1", "Zavio.Content.7.1"}) {
            EXPECT_TRUE(Entry(entry).IsEmpty()) << what << " " << entry;
        }
    };
    const std::pair<const char*, std::string> changes[] = {
        {"/admin_ads.asp?Handle=add", Fields("0", "t", "u")},
        {"/admin_ads.asp?Handle=modify&SeqId=1", Fields("0", "t2", "u2")},
        {"/admin_ads.asp?Handle=remove", "SeqId=2"},
    };
    for (const auto& [target, fields] : changes) {
        store();
        // Stops the test if the change itself is refused, because the checks after it would then
        // say nothing about the clearing.
        ASSERT_EQ(Post(target, fields), "OK") << target;
        all_gone(target);
    }

    // What stores nothing leaves the pages alone.
    const std::pair<const char*, std::string> idle[] = {
        {"/admin_ads.asp?Handle=add", Fields("0", "", "u")},
        {"/admin_ads.asp?Handle=modify&SeqId=99", Fields("0", "t", "u")},
        {"/admin_ads.asp?Handle=remove", "SeqId=x"},
    };
    for (const auto& [target, fields] : idle) {
        store();
        Post(target, fields);
        for (const char* file : files)
            EXPECT_TRUE(platform::fs::Exists(Root() + "/" + file)) << target << " " << file;
        // One entry stands for the cache here, compared by value so that a replaced entry would be
        // noticed as well.
        EXPECT_EQ(shared::ToStr(Entry("Zavio.Index")), "home") << target;
    }
}

// TEST_P only defines the tests; this line runs them once for each engine, with the engine in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, AdsConsoleTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin

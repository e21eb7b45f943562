// ICoop on both engines: the partner list (search, order, rights, the partner's name written as
// text), the edit form and its save, removal, the sections opened to partners, and the setup
// window with its save.
#include <gtest/gtest.h>

#include "coop_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::admin {
namespace {

using testing::CoopPower;

// Each case seeds the tables with direct SQL, sends a request through Get or Post, compares the
// answer text, and after a write reads the columns back. Post hands back the body alone, Get the
// whole reply. A request carries every right unless CoopPower names some to refuse, so the refusal
// cases differ from the accepted ones in that argument or in the id and fields sent. The bodies
// are shared by the engines and look at GetParam just where the trigger syntax differs.
class CoopTest : public testing::CoopSite {};

TEST_P(CoopTest, TheListSearchesNameAndDomainAndWritesThemAsText) {
    PutPartner(1, "alpha");
    // The quote is doubled because PutPartner pastes the name straight into an SQL literal; the
    // stored name is o'brien.
    PutPartner(2, "o''brien");
    // Markup sits in both name and domain, so either column written raw would put a tag into the
    // list.
    Sql("INSERT INTO ZAVIO_COOP (CoopId,UserId,Domain,Intime) VALUES "
        "(3,'<b>x</b>','evil.example\"><script>',"
        "1700000000)");

    const Reply all = Get("?Handle=list");
    EXPECT_EQ(all.charset, "utf-8");
    EXPECT_EQ(all.content_type, "text/xml");
    EXPECT_TRUE(Has(all.body, "<td>&lt;b&gt;x&lt;/b&gt;</td>")) << all.body;
    EXPECT_TRUE(Has(all.body, "<td>evil.example&quot;&gt;&lt;script&gt;</td>"));
    EXPECT_FALSE(Has(all.body, "<script>"));
    // 1700000000 is 2023-11-14 22:13:20 UTC; the list shows it eight hours ahead, which moves it
    // to the next day, 06:13.
    EXPECT_TRUE(Has(all.body, "<td align=\"right\">23-11-15 06:13</td>")) << all.body;
    EXPECT_TRUE(
        Has(all.body,
            "onchange=\"jsnx.Coop.control(this, 3)\"><option value=\"0\">管理</option><option "
            "value=\"1\">编辑</option><option value=\"2\">删除</option><option value=\"3\">设置"));
    EXPECT_TRUE(Has(all.body, "共3条信息"));

    struct Case {
        const char* keyword;  // UTF-8, as the script sends it
        std::vector<std::string> shows;
        std::vector<std::string> hides;
    };
    const Case cases[] = {
        {"o'b", {"o'brien"}, {"alpha", "&lt;b&gt;"}},   // a quote is searched for itself
        {" evil ", {"&lt;b&gt;"}, {"alpha"}},           // the domain too, the keyword trimmed
        {"lph", {"alpha"}, {"o'brien"}},                // anywhere in the name
        {"nobody", {"尚无任何合作"}, {"alpha", "共"}},  // nothing found: no pager
    };
    for (const Case& c : cases) {
        // Encoding lets the quote and the outer blanks of a keyword reach the class intact, so the
        // trimming seen here is the class's own.
        const std::string body = Get("?Handle=list&Keyword=" + platform::UrlEncode(c.keyword)).body;
        for (const std::string& s : c.shows)
            EXPECT_TRUE(Has(body, s)) << c.keyword << " " << s << "\n" << body;
        for (const std::string& s : c.hides) EXPECT_FALSE(Has(body, s)) << c.keyword << " " << s;
    }
    // The box shows the keyword as it came, encoded.
    EXPECT_TRUE(
        Has(Get("?Handle=list&Keyword=" + platform::UrlEncode("\"x")).body, "value=\"&quot;x\""));
}

TEST_P(CoopTest, TheListSortsByItsThreeColumnsOnly) {
    // The two hit columns rank the partners differently, and neither ranking follows the key.
    // StapleHit 5, 9, 1 descending gives 2, 1, 3; ContentHit 1, 3, 2 ascending gives 1, 3, 2. A
    // sort on the wrong column therefore shows.
    PutPartner(1, "one", "", ",StapleHit,ContentHit", ",5,1");
    PutPartner(2, "two", "", ",StapleHit,ContentHit", ",9,3");
    PutPartner(3, "three", "", ",StapleHit,ContentHit", ",1,2");
    // Reads the row order from the CoopId inputs. The searched text is 21 characters long, so at +
    // 21 is the first character of the id; just one is taken, so ids here must stay below 10. The
    // ++at keeps find from returning the same match again.
    const auto order = [&](const std::string& query) {
        const std::string body = Get("?Handle=list" + query).body;
        std::string names;
        for (std::size_t at = 0;
             (at = body.find(R"(name="CoopId" value=")", at)) != std::string::npos; ++at) {
            names += body.substr(at + 21, 1);
        }
        return names;
    };
    EXPECT_EQ(order(""), "123");
    EXPECT_EQ(order("&Sort=StapleHit&SortType=1"), "213");
    EXPECT_EQ(order("&Sort=ContentHit"), "132");
    // The direction still applies when the column is not accepted: the key runs descending, 3, 2,
    // 1.
    EXPECT_EQ(order("&Sort=Intime&SortType=1"), "321");       // another column: by the key
    EXPECT_EQ(order("&Sort=staplehit&SortType=abc"), "123");  // exact names only; "abc" ascending

    const std::string by_hits = Get("?Handle=list&Sort=StapleHit&SortType=1").body;
    const std::size_t image = by_hits.find("images/qd_select1.gif");
    // Must stop the case here: npos is larger than any offset, so the next comparison would pass
    // with no image at all.
    ASSERT_NE(image, std::string::npos) << by_hits;
    // The arrow has to fall between the second and third headings, which places it beside the
    // column sorted by.
    EXPECT_LT(by_hits.find("jsnx.Coop.doSort(1)"), image);
    EXPECT_GT(by_hits.find("jsnx.Coop.doSort(2)"), image);
    // When the order falls back to the key, the arrow moves to the first heading, with the
    // ascending image.
    const std::string by_key = Get("?Handle=list&Sort=Intime").body;
    EXPECT_TRUE(
        Has(by_key,
            "onclick=\"jsnx.Coop.doSort(0)\"><b>用户名</b> <img src=\"images/qd_select0.gif\""));
}

TEST_P(CoopTest, WithoutTheViewRightTheListIsItsHeadingAndTheRefusal) {
    PutPartner(1, "alpha");
    // The refusal is bare text between the heading row and the end of the table, so the table is
    // still closed; neither partner rows nor the select-all box may appear.
    const std::string body = Get("?Handle=list", CoopPower({"ViewCoop"})).body;
    EXPECT_TRUE(Has(body, "<b>注册时间</b>"));
    EXPECT_TRUE(Has(body, "</tr>\r\n您没有查看合作方的权限\r\n</table>")) << body;
    EXPECT_FALSE(Has(body, "alpha"));
    EXPECT_FALSE(Has(body, "chkAll"));
}

TEST_P(CoopTest, TheEditFormAndItsSave) {
    // The quote inside Email would end the value attribute early if the form did not encode it.
    Sql("INSERT INTO ZAVIO_COOP (CoopId,UserId,Domain,Email,Phone,Query) VALUES "
        "(4,'p','a.example','a@b\"c','1','sid')");
    const std::string form = Get("?Handle=Modify&CoopId=4").body;
    EXPECT_TRUE(Has(form, "<form id=\"frmTemplet\" onsubmit=\"return false\">"));
    EXPECT_TRUE(
        Has(form, "name=\"Email\" class=\"txt\" style=\"width:200px\" value=\"a@b&quot;c\""));
    EXPECT_TRUE(Has(form, "value=\"sid\" /><br />从合作方站点进入本站"));

    struct Case {
        std::string query;
        std::string body;
        std::shared_ptr<IPower> power;
        std::string answer;
    };
    // One case for each refusal: no right, an id without a row, an id that is no number, and a
    // domain of two blanks, which counts as empty once trimmed.
    const Case refusals[] = {
        {"?Handle=modify&CoopId=4", "Domain=x", CoopPower({"ModifyCoop"}), "您没有编辑合作的权限"},
        {"?Handle=modify&CoopId=9", "Domain=x", CoopPower(), "找不到您要编辑的合作"},
        {"?Handle=modify&CoopId=abc", "Domain=x", CoopPower(), "找不到您要编辑的合作"},
        {"?Handle=modify&CoopId=4", "Domain=%20%20&Email=z", CoopPower(), "合作域名必须输入"},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(Post(c.query, c.body, c.power), c.answer) << c.query << " " << c.body;
    // The last refused save also posted Email=z; the old value shows that nothing was written
    // before the domain check.
    EXPECT_EQ(Value("SELECT Email FROM ZAVIO_COOP WHERE CoopId=4"), "a@b\"c");
    EXPECT_TRUE(Has(Get("?Handle=modify&CoopId=9").body, "找不到您要编辑的合作"));
    EXPECT_TRUE(Has(Get("?Handle=modify&CoopId=4", CoopPower({"ModifyCoop"})).body,
                    "您没有编辑合作的权限"));

    // GB2312 fields as the console's page posts them.
    EXPECT_EQ(Post("?Handle=modify&CoopId=4", "Domain=+b.example+&Email=o%27k&Phone=%B5%E7&Query="),
              "OK");
    // The plus signs decode to blanks and are trimmed from Domain, %27 is stored as a quote, and
    // B5 E7 is the GB2312 form of 电. The empty Query replaces sid with an empty string: a NULL
    // would turn the whole concatenation into NULL.
    EXPECT_EQ(Value("SELECT Domain || '|' || Email || '|' || Phone || '|' || Query FROM ZAVIO_COOP "
                    "WHERE CoopId=4"),
              "b.example|o'k|电|");
    // Longer than its column: the database refuses it, and the page ends in that error.
    EXPECT_THROW(Post("?Handle=modify&CoopId=4", "Domain=" + std::string(256, 'd')),
                 platform::ComError);
}

TEST_P(CoopTest, RemovalTakesThePartnersElementsAndPassword) {
    // Every partner gets one row in each of the three tables, so a removal that misses a table, or
    // takes partner 7 too, shows in the checks below.
    for (int id : {3, 5, 7}) {
        PutPartner(id, "p" + std::to_string(id));
        PutElement(100 + id, id, 1, 0, "t", "/x");
        Sql("INSERT INTO ZAVIO_COOP_LOGIN (CoopId,Passwd) VALUES (" + std::to_string(id) + ",'h')");
    }
    EXPECT_EQ(Post("?Handle=remove", "CoopId=3,+5", CoopPower({"DeleteCoop"})),
              "您没有删除合作方的权限");
    EXPECT_EQ(Count("ZAVIO_COOP"), 3);
    // The body decodes to "3, 5"; the blank after the comma must not lose the second id.
    EXPECT_EQ(Post("?Handle=remove", "CoopId=3,+5"), "OK");
    EXPECT_EQ(Column("SELECT CoopId FROM ZAVIO_COOP"), (std::vector<std::string>{"7"}));
    EXPECT_EQ(Column("SELECT CoopId FROM ZAVIO_COOP_ELEMENT"), (std::vector<std::string>{"7"}));
    EXPECT_EQ(Column("SELECT CoopId FROM ZAVIO_COOP_LOGIN"), (std::vector<std::string>{"7"}));
    // A list without a usable id is still answered OK and must delete nothing, so partner 7 stays.
    EXPECT_EQ(Post("?Handle=remove", "CoopId=x"), "OK");
    EXPECT_EQ(Post("?Handle=remove", ""), "OK");
    EXPECT_EQ(Count("ZAVIO_COOP"), 1);
}

TEST_P(CoopTest, TheConfigurationOpensExactlyTheListedSections) {
    // Section 6 starts open, 4 and 5 closed, so a save has to close as well as open.
    for (int id : {4, 5, 6}) PutSection(id, id == 6 ? 1 : 0);
    const auto open = [&] {
        return Column("SELECT SeqId FROM ZAVIO_STAPLE WHERE Coop=1 ORDER BY SeqId");
    };
    EXPECT_EQ(Post("?Handle=config", "SeqId=4,x", CoopPower({"ModifyCoop"})),
              "您没有编辑合作的权限");
    EXPECT_EQ(open(), (std::vector<std::string>{"6"}));
    // The x is passed over, 4 is opened, and 6 is closed because the list does not name it.
    EXPECT_EQ(Post("?Handle=config", "SeqId=4,x"), "OK");
    EXPECT_EQ(open(), (std::vector<std::string>{"4"}));
    EXPECT_EQ(Post("?Handle=config", "SeqId="), "OK");
    EXPECT_TRUE(open().empty());

    // A statement that fails half-way leaves the sections as they were, not all closed.
    EXPECT_EQ(Post("?Handle=config", "SeqId=4,6"), "OK");
    // The trigger refuses only an update that leaves section 5 open. Updates that close sections
    // pass, so the failure comes from the opening. SQLite takes the condition in the trigger
    // itself, while the other engine needs a function.
    if (GetParam() == platform::db::Engine::kSqlite) {
        Sql("CREATE TRIGGER zv_fail BEFORE UPDATE ON ZAVIO_STAPLE WHEN NEW.SeqId=5 AND NEW.Coop=1 "
            "BEGIN "
            "SELECT RAISE(ABORT, 'refused'); END");
    } else {
        Sql("CREATE FUNCTION zv_fail() RETURNS trigger AS $$ BEGIN IF NEW.SeqId=5 AND NEW.Coop=1 "
            "THEN RAISE "
            "EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        Sql("CREATE TRIGGER zv_fail BEFORE UPDATE ON ZAVIO_STAPLE FOR EACH ROW EXECUTE FUNCTION "
            "zv_fail()");
    }
    EXPECT_THROW(Post("?Handle=config", "SeqId=5"), platform::ComError);
    // Both sections of the last good save are still open, so any closing done before the error was
    // undone with it.
    EXPECT_EQ(open(), (std::vector<std::string>{"4", "6"}));

    // The configuration panel is the page's second panel.
    const std::string page = Get("").body;
    EXPECT_TRUE(Has(page, "jsnx.ScriptName = \"/admin_coop.asp\";"));
    EXPECT_TRUE(Has(page, "<script language=\"javascript\" src=\"images/zv_coop.js\"></script>"));
    EXPECT_LT(page.find("<tr id=\"child_0\""), page.find("id=\"_list_\""));
    EXPECT_LT(page.find("<tr id=\"child_1\""), page.find("<form id=\"frmMain_1\""));
    EXPECT_TRUE(Has(page, "onclick=\"jsnx.Coop.config(this)\""));
    EXPECT_TRUE(Has(page, "<iframe id=\"console\" name=\"console\""));
}

TEST_P(CoopTest, TheSetupWindowHandsThePartnerToItsScript) {
    // IsBBS is 1 and IsBook 0, so the page must show one box checked and the other not.
    PutPartner(5, "five", "12,30", ",IsBBS,IsBook,IsQuery", ",1,0,1");
    const std::string page = Get("?Handle=Setup&CoopId=5").body;
    for (const char* line :
         {"<title>Zavio v1.3 - 合作管理</title>",
          R"(<link rel="stylesheet" href="images/qd.css" />)",
          "jsnx.CoopId = 5;\r\njsnx.Staple = \"12,30\";\r\njsnx.BBSId = 999999;\r\njsnx.BookId = "
          "999997;\r\n"
          "jsnx.QueryId = 999998;\r\njsnx.Host = \"wap.example\";\r\njsnx.Home = \"/\";\r\n"
          "jsnx.ScriptName = \"/admin_coop.asp\";\r\njsnx.Coop = {IsBBS: 1, IsBook: 0, IsQuery: "
          "1};",
          R"(<script language="javascript" src="images/zv_coop1.js"></script>)",
          "<body class=\"system2\">",
          "action=\"/admin_coop.asp?Handle=Setup&amp;CoopId=5\" method=\"post\" onsubmit=\"return "
          "false\" "
          "target=\"console\"",
          "name=\"IsBBS\" value=\"1\" checked=\"true\" onclick=\"setSys(this, 999999)\" "
          "/>选择论坛合作",
          "name=\"IsBook\" value=\"1\" onclick=\"setSys(this, 999997)\" />选择留言本合作",
          "ondblclick=\"jsnx.Element.list(5, this.value)\"", "onclick=\"copyElements(this, 5)\"",
          R"(<td colspan="3" id="Hint">)", "onclick=\"MySubmit(this)\""}) {
        EXPECT_TRUE(Has(page, line)) << line << "\n" << page;
    }

    // Refused: the head and its values still come, then the message window alone.
    const std::string missing = Get("?Handle=setup&CoopId=77").body;
    // An id without a row reaches the script as 0, not as the 77 asked for; a partner refused for
    // lack of rights, below, keeps his own id.
    EXPECT_TRUE(Has(missing, "jsnx.CoopId = 0;"));
    EXPECT_TRUE(Has(missing, "<b>找不到您要配置的合作</b>"));
    EXPECT_FALSE(Has(missing, "frmMain"));
    const std::string refused = Get("?Handle=setup&CoopId=5", CoopPower({"ModifyCoop"})).body;
    EXPECT_TRUE(Has(refused, "jsnx.CoopId = 5;"));
    EXPECT_TRUE(Has(refused, "<b>您没有编辑合作的权限</b>"));
    EXPECT_FALSE(Has(refused, "frmMain\""));
}

TEST_P(CoopTest, TheSetupSaveKeepsOnlyOpenSectionsAndTakesTheFlagsFromTheBoxes) {
    // 12 and 16 are open to partners, 15 exists but is closed, and 99, posted below, does not
    // exist.
    PutSection(12, 1);
    PutSection(15, 0);
    PutSection(16, 1);
    PutPartner(5, "five", "16", ",IsBBS,IsBook,IsQuery", ",0,1,1");
    // Gives the section list, a slash, then the three flags as digits: "12/100" means section 12
    // with only IsBBS set.
    const auto saved = [&] {
        return Value(
            "SELECT Staple || '/' || IsBBS || IsBook || IsQuery FROM ZAVIO_COOP WHERE CoopId=5");
    };
    // Of the four Effect values only 12 is an open section. 999999 is the forum's id on the setup
    // page and is not stored in the list; the flag comes from IsBBS=1. IsBook and IsQuery were 1
    // and drop to 0 because their boxes are not posted.
    const std::string answer =
        Post("?Handle=setup&CoopId=5", "Effect=999999&Effect=12&Effect=15&Effect=99&IsBBS=1");
    EXPECT_EQ(saved(), "12/100");
    // The answer is a script for the console frame that the setup form targets, so it reaches the
    // form and its button through window.parent.
    for (const char* line : {"<title>Zavio v1.3 - 设置合作</title>", "    var prt = window.parent;",
                             "    var frm = prt.document.getElementById(\"frmMain\");",
                             "    prt.MsgBox.show(MSG_HINT, \"设置保存成功\");",
                             "    frm.SubmitButton.disabled = false;"}) {
        EXPECT_TRUE(Has(answer, line)) << line << "\n" << answer;
    }
    EXPECT_TRUE(
        Has(Post("?Handle=setup&CoopId=5", "Effect=16&Effect=12&IsQuery=x&IsBook=1"), "MSG_HINT"));
    // The posted order is kept, 16 before 12, and IsQuery=x counts as not set.
    EXPECT_EQ(saved(), "16,12/010");
    Post("?Handle=setup&CoopId=5", "");
    EXPECT_EQ(saved(), "/000");

    // With 12 stored, a refused save that wrote anyway would show as 16 or as an empty list.
    Sql("UPDATE ZAVIO_COOP SET Staple='12' WHERE CoopId=5");
    const std::string refused =
        Post("?Handle=setup&CoopId=5", "Effect=16", CoopPower({"ModifyCoop"}));
    EXPECT_TRUE(Has(refused, "prt.MsgBox.show(MSG_WARNING, \"您没有编辑合作的权限\");"));
    EXPECT_TRUE(Has(refused, "    frm.SubmitButton.disabled = false;"));
    EXPECT_TRUE(
        Has(Post("?Handle=setup&CoopId=6", "Effect=16"), "MSG_WARNING, \"找不到您要设置的合作\""));
    EXPECT_EQ(saved(), "12/000");
}

// Without this the TEST_P bodies would not run; each case is repeated for every engine AllEngines
// returns.
INSTANTIATE_TEST_SUITE_P(Engines, CoopTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin

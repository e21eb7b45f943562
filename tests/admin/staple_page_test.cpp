// The section page (its settings for the scripts, the forms each right and setting brings), the
// tree's data, and the subtree test and Mark statements in each dialect.
#include <gtest/gtest.h>

#include "content/staple_sql.hpp"
#include "staple_site.hpp"

namespace zv::admin {
namespace {

using testing::FullPower;
using testing::PowerWithout;

class StaplePageTest : public testing::StapleSite {
protected:
    static bool Has(const std::string& body, std::string_view text) {
        return body.find(text) != std::string::npos;
    }
};

TEST_P(StaplePageTest, ThePageHandsTheScriptsTheirSettings) {
    // The administrator's group must come back in the jsnx.Group line below, so it is set to a
    // value other than 0.
    Sql("UPDATE ZAVIO_ADMIN SET GroupId=4 WHERE Name='admin'");
    const std::string body = Get("?SeqId=7&Option=2").body;
    // Compared as one block, so the order of the assignments is fixed along with their values;
    // SeqId and Option come from the query.
    EXPECT_TRUE(Has(body,
                    "jsnx.Caption = \"Zavio\";\r\njsnx.ServerName = \"wap.example\";\r\njsnx.Allow "
                    "= \"3gp|jar|zip\";\r\n"
                    "jsnx.SeqId = 7;\r\njsnx.Option = 2;\r\njsnx.Share = 0;\r\njsnx.Group = "
                    "4;\r\njsnx.Power = 1;\r\n"))
        << body;
    EXPECT_TRUE(
        Has(body,
            "<script language=\"javascript\" src=\"images/zv_staple.js\"></script>\r\n"
            "<script language=\"javascript\" src=\"images/zv_contentx.js\"></script>\r\n</head>"));
    EXPECT_TRUE(Has(body, "<title>Zavio v1.3 - 栏目管理</title>"));
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(
            Has(body, "<tr id=\"child_" + std::to_string(n) + "\" style=\"display:none\">"));
    EXPECT_TRUE(Has(body, "<iframe id=\"console\" name=\"console\""));
    EXPECT_TRUE(Has(body, " 支持gif、jpg、png等格式的图片"));
    // The last argument is the icon selected at the start. It is 0 for a new section, while the
    // edit window passes the row's stored List there.
    EXPECT_TRUE(Has(body, "onclick=\"ImageBox.list('frmMain_2', 4, 1, 0)\""));
    EXPECT_TRUE(Has(body, "<option value=\"t1\">t1</option>"));
    EXPECT_TRUE(Has(body,
                    "<input type=\"text\" name=\"ContentPage\" class=\"txt\" style=\"width:40px\" "
                    "value=\"20\" />"));

    // A query value that is not a number, or is empty, becomes 0 and does not break the script.
    const std::string plain = Get("?SeqId=abc&Option=").body;
    EXPECT_TRUE(Has(plain, "jsnx.SeqId = 0;\r\njsnx.Option = 0;"));
}

// Each case states which forms must be there and which must not. The group row needs the setting,
// a full administrator and the AddStaple right together: it is missing as soon as one of them is.
TEST_P(StaplePageTest, RightsAndTheGroupSettingDecideTheForms) {
    Sql("INSERT INTO ZAVIO_ADMIN_GROUP (Name) VALUES ('编辑<组>')");
    // The engine assigns the id, so it is read back for the option value expected below.
    const std::string group = Value("SELECT SeqId FROM ZAVIO_ADMIN_GROUP WHERE Name='编辑<组>'");
    struct Case {
        const char* name;
        // Inserted as text into the configuration, where "1" switches the groups on.
        const char* staple_group;
        std::shared_ptr<IPower> power;
        bool topic_form, section_form, content_form, group_row;
    };
    const Case cases[] = {
        {"full administrator, grouped", "1", FullPower(), true, true, true, true},
        {"full administrator", "0", FullPower(), true, true, true, false},
        {"ordinary administrator, grouped", "1", PowerWithout({}, 0), true, true, true, false},
        {"contents only", "1", PowerWithout({"AddStaple"}), false, false, true, false},
        {"sections only", "0", PowerWithout({"AddContent"}), true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseConfig(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><config>"
                              "<AllowImage>gif</AllowImage><StapleGroup>") +
                  c.staple_group + "</StapleGroup></config>");
        const std::string body = Get("", c.power).body;
        EXPECT_TRUE(Has(body, "<div id=\"tree_item_0\" expand=\"no\" mark=\"\" last=\"1\""));
        // Comparing the search result with the flag tests both directions: a form that should be
        // hidden fails the case just like one that is missing.
        EXPECT_EQ(Has(body,
                      "<form id=\"frmMain_1\" "
                      "action=\"admin_staple.asp?Handle=add&amp;Type=0&amp;Option=1\""),
                  c.topic_form);
        EXPECT_EQ(Has(body,
                      "<form id=\"frmMain_2\" "
                      "action=\"admin_staple.asp?Handle=add&amp;Type=1&amp;Option=2\""),
                  c.section_form);
        EXPECT_EQ(
            Has(body,
                "<form id=\"frmMain_3\" action=\"admin_content.asp?Handle=add&amp;Option=3\""),
            c.content_form);
        EXPECT_EQ(Has(body, "<option value=\"" + group + "\">编辑&lt;组&gt;</option>"),
                  c.group_row);
        // The text for managing administrator groups comes and goes with the group row.
        EXPECT_EQ(Has(body, "管理员组管理"), c.group_row);
    }
}

TEST_P(StaplePageTest, TheTreeDataHoldsEverySectionForTheScripts) {
    // Most of the numbers differ from one another, so two swapped fields would show. The title
    // needs escaping for its quote, its line feed and its closing script tag.
    Put(1, 0, "1", "新\"闻\n</script>", ",GroupId,Hidden,Category,List,Serial,StapleSort,Coop,Hit",
        ",3,1,2,4,6,3,1,9");
    Put(5, 1, "1_5");
    // The action name in capitals must work like the lower-case one used at the end of the test.
    const Reply reply = Get("?Handle=TREE");
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(reply.charset, "utf-8");
    EXPECT_EQ(reply.body,
              "[{\"SeqId\":1,\"Title\":\"新\\\"闻\\u000A\\u003C/"
              "script>\",\"List\":4,\"Category\":2,\"Coop\":1,"
              "\"Follow\":0,\"Hidden\":1,\"Mark\":\"1\",\"Group\":3,\"Serial\":6,\"Sort\":3,"
              "\"Hit\":9},\r\n"
              "{\"SeqId\":5,\"Title\":\"s5\",\"List\":0,\"Category\":0,\"Coop\":0,\"Follow\":1,"
              "\"Hidden\":0,"
              "\"Mark\":\"1_5\",\"Group\":0,\"Serial\":0,\"Sort\":0,\"Hit\":0}]");
    Sql("DELETE FROM ZAVIO_STAPLE");
    // Without rows the reply is still a valid, empty array, which the scripts can parse.
    EXPECT_EQ(Get("?Handle=tree").body, "[]");
}

// Marks 12_4 and 12_40 share their first characters, as do 1 and 12. A plain prefix comparison
// would put 40 and 57 under 12_4, so the condition has to include the underscore after the mark.
TEST_P(StaplePageTest, TheSubtreeOfAMarkIsItAndWhatLiesBelowIt) {
    Put(12, 0, "12");
    Put(4, 12, "12_4");
    Put(9, 4, "12_4_9");
    Put(40, 12, "12_40");
    Put(57, 40, "12_40_57");
    // Runs the condition on the real engine and returns the ids in ascending order, each followed
    // by a space.
    const auto ids = [&](const std::string& where) {
        std::string out;
        auto rs = site_.Direct("SELECT SeqId FROM ZAVIO_STAPLE WHERE " + where + " ORDER BY SeqId");
        for (; !rs->Eof(); rs->MoveNext()) out += shared::ToStr(rs->Field(0)) + " ";
        return out;
    };
    EXPECT_EQ(ids(staple_sql::SubtreeCondition(3, "12_4")), "4 9 ");
    // BelowCondition leaves out the row that carries the mark itself, which is the one difference
    // from the line above.
    EXPECT_EQ(ids(staple_sql::BelowCondition(3, "12_4")), "9 ");
    EXPECT_EQ(ids(staple_sql::SubtreeCondition(3, "12")), "4 9 12 40 57 ");
    // No row has the mark 1, and 12 does not lie below it, so the result is empty.
    EXPECT_EQ(ids(staple_sql::SubtreeCondition(3, "1")), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, StaplePageTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

// Compares the statement texts without a database, which covers every dialect number from 0 to 3.
TEST(StapleSqlTest, EachDialectWritesItsOwnPrefixAndUpdates) {
    // The length counts the mark and its underscore: 12_4 has 4 characters, so the first 5 are
    // compared with 12_4_.
    EXPECT_EQ(staple_sql::SubtreeCondition(0, "12_4"), "Mark='12_4' Or LEFT(Mark,5)='12_4_'");
    // The length is taken before the quote is doubled: 1'2 has 3 characters and the underscore
    // makes 4, although the SQL literal is longer.
    EXPECT_EQ(staple_sql::SubtreeCondition(1, "1'2", "A.Mark"),
              "A.Mark='1''2' Or LEFT(A.Mark,4)='1''2_'");
    EXPECT_EQ(staple_sql::SubtreeCondition(2, "12"), "Mark='12' Or SUBSTR(Mark,1,3)='12_'");
    EXPECT_EQ(staple_sql::BelowCondition(3, "12"), "SUBSTR(Mark,1,3)='12_'");
    // The statement touches only rows whose mark is wrong. The separate test for NULL is needed
    // because a comparison with NULL is never true and would pass over rows without a mark.
    EXPECT_EQ(staple_sql::RebuildMarksStatement(0),
              "UPDATE ZAVIO_STAPLE A INNER JOIN ZAVIO_STAPLE B ON A.Follow=B.SeqId SET "
              "A.Mark=B.Mark + '_' + "
              "CSTR(A.SeqId) WHERE A.Mark<>B.Mark + '_' + CSTR(A.SeqId) OR A.Mark IS NULL");
    // Each content takes the mark of the section it belongs to. The condition looks at the mark
    // the content has now, which limits the update to the subtree of 2.
    EXPECT_EQ(staple_sql::ContentMarksStatement(1, "2"),
              "UPDATE A SET A.Mark=B.Mark FROM ZAVIO_CONTENT A,ZAVIO_STAPLE B WHERE "
              "A.StapleId=B.SeqId AND "
              "(A.Mark='2' Or LEFT(A.Mark,2)='2_')");
    // This dialect reads the parent's mark in a subquery and joins text with two bars; just that
    // part of the statement is checked.
    EXPECT_NE(staple_sql::RebuildMarksStatement(2).find(
                  "(SELECT B.Mark || '_' || A.SeqId FROM ZAVIO_STAPLE B"),
              std::string::npos);
}

}  // namespace
}  // namespace zv::admin

// Handset model administration on both engines: the list newest first with its search, the edit
// form, adding with its refusals, changing without them, removal, typed values that hold the
// statements' placeholders, and the right that changes need.
#include <gtest/gtest.h>

#include "members_site.hpp"
#include "zv/platform/host.hpp"

namespace zv::admin {
namespace {

using testing::PowerWithout;

// Works the handset model pages over requests, once per engine. Each test starts from three models
// with known numbers, and Model reads a row straight from the table so that storing is checked
// apart from display.
class UaConsoleTest : public testing::MembersSite {
protected:
    // Two models share the type Nokia but no two share a face, so a search by type can give
    // several rows and one by face a single row. The second type holds angle brackets for the
    // encoding checks. Nothing is inserted when the base has skipped the test.
    void SetUp() override {
        MembersSite::SetUp();
        if (IsSkipped()) return;
        Put("Nokia", "6600", 176, 208);
        Put("Sony<Ericsson>", "K700i", 176, 220);
        Put("Nokia", "N70", 176, 208);
    }
    // Numbered by the database, as the add numbers them: 1, 2, 3 in this order.
    void Put(const std::string& type, const std::string& face, int width, int height) {
        Sql("INSERT INTO ZAVIO_USER_AGENT (MobileType,MobileFace,ImageWidth,ImageHeight) VALUES (" +
            Quoted(type) + "," + Quoted(face) + "," + std::to_string(width) + "," +
            std::to_string(height) + ")");
    }
    // The model's four values joined by "|", "" when there is no such row.
    std::string Model(const std::string& where) {
        // The condition goes into the statement as raw SQL, so a caller must double any apostrophe
        // in it, as in 'it''s'. The bars keep empty values visible: an empty type gives a text
        // that starts with a bar.
        return Value(
            "SELECT MobileType || '|' || MobileFace || '|' || ImageWidth || '|' || ImageHeight "
            "FROM "
            "ZAVIO_USER_AGENT WHERE " +
            where);
    }
    // Builds the body that the add and the change both post. Each value is encoded on its own, so
    // spaces, dollar signs and apostrophes reach the page as typed and cannot split the fields.
    // Width and height are texts to let a test post something that is no number.
    static std::string Fields(const std::string& type, const std::string& face,
                              const std::string& width, const std::string& height) {
        return "MobileType=" + platform::UrlEncode(type) +
               "&MobileFace=" + platform::UrlEncode(face) +
               "&ImageWidth=" + platform::UrlEncode(width) +
               "&ImageHeight=" + platform::UrlEncode(height);
    }
};

TEST_P(UaConsoleTest, ListsNewestFirstAndSearchesTypeAndModel) {
    // Nokia finds models 3 and 1, the higher number first. The padded N70 is trimmed before the
    // search, and 176 finds nothing although every model has that width, because the sizes are not
    // searched.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"", {3, 2, 1}},       {"&Keyword=Nokia", {3, 1}},
        {"&Keyword=K70", {2}}, {"&Keyword=%20N70%20", {3}},
        {"&Keyword=176", {}},
    };
    for (const auto& [query, listed] : cases) {
        EXPECT_EQ(Listed(Get(std::string("/admin_ua.asp?Handle=list") + query)), listed) << query;
    }
    const std::string f = Get("/admin_ua.asp?Handle=list");
    EXPECT_TRUE(Has(
        f, "<td>Sony&lt;Ericsson&gt;</td>\r\n        <td>K700i</td>\r\n        <td>176x220</td>"))
        << f;
    EXPECT_TRUE(Has(f,
                    "jsnx.UA.control(this, 2)\"><option value=\"0\">管理</option><option "
                    "value=\"1\">编辑</option>"
                    "<option value=\"2\">删除</option></select>"));
    EXPECT_TRUE(
        Has(f, "<input type=\"button\" class=\"btn\" value=\"新增\" onclick=\"jsnx.UA.add()\" />"));
    EXPECT_TRUE(Has(f, "<td colspan=\"7\" align=\"right\">共3条信息"));

    // Unlike the total, the button under the list survives an empty table; otherwise the first
    // model could not be added from this page.
    Sql("DELETE FROM ZAVIO_USER_AGENT");
    const std::string empty = Get("/admin_ua.asp?Handle=list");
    EXPECT_TRUE(Has(empty, "<td colspan=\"7\">尚无任何UA</td>")) << empty;
    EXPECT_TRUE(Has(empty, "<td colspan=\"6\"><input type=\"button\""));
    EXPECT_FALSE(Has(empty, "条信息"));
}

TEST_P(UaConsoleTest, TheEditFormHoldsTheModelEncoded) {
    // A GET of modify only shows the form; the same Handle sent by POST stores it. The brackets in
    // the type must be encoded inside the value attribute for the field to hold the text as
    // stored.
    const std::string form = Get("/admin_ua.asp?Handle=modify&SeqId=2");
    EXPECT_TRUE(Has(form, "<form id=\"frmTemplet\" onsubmit=\"return false\">")) << form;
    EXPECT_TRUE(
        Has(form,
            "<td width=\"100\">手机类型</td>\r\n        <td width=\"200\"><input type=\"text\" "
            "name=\"MobileType\" class=\"txt\" value=\"Sony&lt;Ericsson&gt;\" /></td>"));
    EXPECT_TRUE(Has(form, "name=\"MobileFace\" class=\"txt\" value=\"K700i\""));
    EXPECT_TRUE(
        Has(form,
            "name=\"ImageWidth\" class=\"txt\" size=\"5\" value=\"176\" /> x <input type=\"text\" "
            "name=\"ImageHeight\" class=\"txt\" size=\"5\" value=\"220\""));
    EXPECT_TRUE(
        Has(form, "<input type=\"button\" name=\"Accept\" class=\"btn\" value=\"确  定\" />"));
    EXPECT_TRUE(
        Has(form, "<input type=\"button\" name=\"Cancel\" class=\"btn\" value=\"取  消\" />"));
    // A number without a row, a text and no SeqId at all lead to the same small notice instead of
    // an empty form.
    for (const char* query : {"&SeqId=9", "&SeqId=abc", ""}) {
        const std::string missing = Get(std::string("/admin_ua.asp?Handle=modify") + query);
        EXPECT_TRUE(Has(missing, "<table width=\"200\"")) << query;
        EXPECT_TRUE(Has(missing, "<td>找不到您要查看的UA</td>")) << query;
    }
}

TEST_P(UaConsoleTest, AddingRefusesWhatItMustAndStoresTheRestTrimmed) {
    struct Refusal {
        std::string fields;
        const char* answer;
    };
    // The type is checked first, so a post lacking both type and face is answered for the type.
    // The face must be unique across all types: N70 belongs to Nokia, yet Moto N70 is refused, and
    // padding it with spaces does not get round that because trimming comes before the comparison.
    const Refusal refusals[] = {
        {Fields("   ", "X1", "1", "2"), "请输入手机类型\r\n"},
        {Fields("", "", "1", "2"), "请输入手机类型\r\n"},
        {Fields("Moto", " ", "1", "2"), "请输入手机型号\r\n"},
        {Fields("Moto", "N70", "1", "2"), "该型号已经存在\r\n"},
        {Fields("Moto", " N70 ", "1", "2"), "该型号已经存在\r\n"},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(Post("/admin_ua.asp?Handle=add", r.fields), r.answer) << r.fields;
    // None of the five refused posts may leave a row behind.
    EXPECT_EQ(Count("ZAVIO_USER_AGENT"), 3);

    // A width that is no number does not refuse the model: "wide" is stored as 0, while " 220 "
    // becomes 220. The list then shows 0x220.
    EXPECT_EQ(Post("/admin_ua.asp?Handle=add", Fields(" 摩托罗拉 ", " V3 ", "wide", " 220 ")),
              "OK");
    EXPECT_EQ(Model("MobileFace='V3'"), "摩托罗拉|V3|0|220");
    EXPECT_TRUE(Has(Get("/admin_ua.asp?Handle=list&Keyword=V3"), "<td>0x220</td>"));
    // Typed values that look like the statement's placeholders are stored as typed.
    EXPECT_EQ(
        Post("/admin_ua.asp?Handle=add", Fields("$(MobileFace)", "it's $(ImageWidth)", "1", "2")),
        "OK");
    // Were the values filled in one after another over the whole statement, the type would have
    // turned into the face typed beside it. Both texts must survive, apostrophe included.
    EXPECT_EQ(Model("MobileFace='it''s $(ImageWidth)'"), "$(MobileFace)|it's $(ImageWidth)|1|2");
    EXPECT_EQ(Count("ZAVIO_USER_AGENT"), 5);
}

TEST_P(UaConsoleTest, ChangingTakesTheFieldsAsPosted) {
    // Another model's name and an empty type are accepted; nothing is trimmed.
    EXPECT_EQ(Post("/admin_ua.asp?Handle=modify&SeqId=2", Fields("", " N70 ", "240", "x")), "OK");
    EXPECT_EQ(Model("SeqId=2"), "| N70 |240|0");
    // The Handle is matched without regard to case. The posted height $(SeqId) must not pick up
    // the row number 2; it is no number and is stored as 0.
    EXPECT_EQ(Post("/admin_ua.asp?Handle=Modify&SeqId=2",
                   Fields("$(MobileFace)", "6600", "1", "$(SeqId)")),
              "OK");
    EXPECT_EQ(Model("SeqId=2"), "$(MobileFace)|6600|1|0");
    // Model 2 now has the same face as model 1, so this shows that the update goes by SeqId and
    // not by name.
    EXPECT_EQ(Model("SeqId=1"), "Nokia|6600|176|208");
    // With no row to change, the answer is an error and no new model is created; the count of type
    // 'a' below confirms it.
    for (const char* query : {"&SeqId=9", "&SeqId=", ""}) {
        EXPECT_EQ(
            Post(std::string("/admin_ua.asp?Handle=modify") + query, Fields("a", "b", "1", "1")),
            "找不到您要编辑的UA\r\n")
            << query;
    }
    EXPECT_EQ(Count("ZAVIO_USER_AGENT", "MobileType='a'"), 0);
}

TEST_P(UaConsoleTest, RemovalTakesTheSelectedModels) {
    // Empty, 0, text and unknown entries are skipped, and model 3 behind them is still removed.
    EXPECT_EQ(Post("/admin_ua.asp?Handle=remove", "SeqId=1,,0,x,3,99"), "OK");
    EXPECT_EQ(Column("SELECT SeqId FROM ZAVIO_USER_AGENT"), std::vector<std::string>{"2"});
}

TEST_P(UaConsoleTest, ChangesNeedTheHandsetRuleRight) {
    // One right covers add, change and remove. The refusals are compared to the byte: the first
    // two end with a line break, that of the removal does not.
    const auto refused = PowerWithout({"ConfigUARule"});
    EXPECT_EQ(Post("/admin_ua.asp?Handle=add", Fields("Moto", "V3", "1", "2"), refused),
              "您没有添加UA的权限\r\n");
    EXPECT_EQ(Post("/admin_ua.asp?Handle=modify&SeqId=1", Fields("Moto", "V3", "1", "2"), refused),
              "您没有编辑UA的权限\r\n");
    EXPECT_EQ(Post("/admin_ua.asp?Handle=remove", "SeqId=1", refused), "您没有删除UA的权限");
    EXPECT_EQ(Count("ZAVIO_USER_AGENT"), 3);
    // Model 1 was the target of both the change and the removal, so its unchanged values show that
    // neither reached the table.
    EXPECT_EQ(Model("SeqId=1"), "Nokia|6600|176|208");
    // Looking needs no right.
    EXPECT_EQ(Listed(Get("/admin_ua.asp?Handle=list", refused)), (std::vector<int>{3, 2, 1}));
    // The form can be read without the right even though posting it back is refused.
    EXPECT_TRUE(Has(Get("/admin_ua.asp?Handle=modify&SeqId=1", refused), "value=\"6600\""));
}

// Runs every test of the class on each engine from AllEngines.
INSTANTIATE_TEST_SUITE_P(Engines, UaConsoleTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin

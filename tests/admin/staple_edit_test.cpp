// Editing topics and sections on both engines: the edit window filled from the row, every setting
// group stored as the form posts it, the refusals, the group of a topic and its subtree, the
// section title in its contents, the pictures and their removal, the caches and the paid
// sections' snapshot, and a save that fails half-way leaving rows and files as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include "images.hpp"
#include "staple_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"

namespace zv::admin {
namespace {

using testing::Fields;
using testing::FullPower;
using testing::Part;
using testing::PowerWithout;

using Columns = std::map<std::string, std::string>;

// The cases that need administrator groups switched on load this configuration, where StapleGroup
// is 1. AllowImage leaves bmp out.
constexpr const char* kGroupedConfig =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><config>"
    "<AllowImage>gif|jpg|png</AllowImage><StapleGroup>1</StapleGroup><StapleList>4</StapleList>"
    "</config>";

// Topics 1 and 10; 5 and 6 under 1, 8 under 5, 11 under 10; contents 100 in 5 and 101 in 8.
class StapleEditTest : public testing::StapleSite {
protected:
    // The base class can skip the test, and a skip raised inside its SetUp returns from that
    // function alone. The check keeps the inserts below from running against a site that was not
    // set up.
    void SetUp() override {
        StapleSite::SetUp();
        if (IsSkipped()) return;
        // Put takes the row's id, its parent, its Mark and its title, then extra columns and their
        // values as raw SQL that begins with a comma. An empty title becomes "s" and the id, so
        // the cases below can refer to s5, s6, s10 and s11.
        Put(1, 0, "1", "", ",GroupId", ",3");
        Put(10, 0, "10", "", ",GroupId", ",3");
        // Section 5 starts with values other than 0 in columns an edit must keep, such as Serial
        // 2, Hit 9 and Intime 77, and in some it must reset, such as Trade 1 and StapleSort 3.
        // With zeros here, a lost or an uncleared column would go unnoticed.
        Put(5, 1, "1_5", "",
            ",GroupId,Trade,Serial,Hidden,Coop,Intime,Outime,Icon,Hit,StapleSort,ContentPage",
            ",3,1,2,1,1,77,77,'gif',9,3,20");
        // Rows 6, 8 and 11 carry group 4 while their topics carry 3, so a group handed down from a
        // topic shows as a change, and so does one that reaches the wrong tree.
        Put(6, 1, "1_6", "", ",GroupId", ",4");
        Put(8, 5, "1_5_8", "", ",GroupId", ",4");
        Put(11, 10, "10_11", "", ",GroupId", ",4");
        PutContent(100, 5, "1_5");
        PutContent(101, 8, "1_5_8");
        Sql("UPDATE ZAVIO_CONTENT SET StapleTitle='旧' WHERE SeqId IN (100,101)");
    }

    // Posts the parts as the edit form does, with the row's id in the query string and not among
    // the fields. The default power has every right; what comes back is the script or page text,
    // without the status or headers.
    std::string Modify(int id, const std::vector<Part>& parts,
                       std::shared_ptr<IPower> power = FullPower()) {
        return Send("POST", "/admin_staple.asp?Handle=modify&SeqId=" + std::to_string(id),
                    testing::Multipart(parts),
                    std::string("multipart/form-data; boundary=") + testing::kBoundary,
                    std::move(power))
            .body;
    }
    // Every column of every row of the table, as text.
    std::map<int, Columns> Rows(const std::string& table) {
        // Keyed by SeqId, so the order in which the engine returns rows does not matter, and two
        // calls can be compared with == to prove that a table did not change.
        std::map<int, Columns> out;
        auto rs = site_.Direct("SELECT * FROM " + table);
        for (; !rs->Eof(); rs->MoveNext()) {
            Columns row;
            for (int32_t i = 0; i < rs->FieldCount(); ++i) {
                // Engines may report column names in different case; the upper-case form gives the
                // same keys on each of them.
                row[rs->UpperFieldName(i)] = shared::ToStr(rs->Field(i));
            }
            out[shared::ToLng(rs->Field("SeqId"))] = row;
        }
        rs->Close();
        return out;
    }
    Columns Of(int id, std::initializer_list<const char*> columns) {
        Columns out;
        for (const char* c : columns) out[c] = Column(id, c);
        return out;
    }
    // Reads the six rows that SetUp inserts, in the shape of the expected maps in the group test.
    std::map<int, std::string> Groups() {
        std::map<int, std::string> out;
        for (int id : {1, 5, 6, 8, 10, 11}) out[id] = Column(id, "GroupId");
        return out;
    }
    bool Stored(const std::string& path) { return platform::fs::Exists(Root() + "/" + path); }
    // The names in images/ (hidden staged pictures included).
    std::set<std::string> ImageFiles() {
        // Returning the whole set lets a test compare it exactly, so a leftover file fails just as
        // a missing one does.
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(Root() + "/images"))
            out.insert(e.path().filename().string());
        return out;
    }

    // Builds the exact script line, with its four leading spaces. The message goes in unescaped,
    // so this suits texts without quotes or backslashes.
    static std::string Warning(const std::string& message) {
        return "    prt.MsgBox.show(MSG_WARNING, \"" + message + "\");";
    }
    static std::string Hint(const std::string& message) {
        return "    prt.MsgBox.show(MSG_HINT, \"" + message + "\");";
    }
    static bool Has(const std::string& body, std::string_view text) {
        return body.find(text) != std::string::npos;
    }
};

// The cases run in order on the same rows with no reset between them, and some depend on that: the
// unticked features follow a case that set them to 1, and the unpaid section follows one that
// stored MISC values. Moving a case can leave it passing without proving anything.
TEST_P(StapleEditTest, EachSettingGroupIsStoredAsTheFormPostsIt) {
    struct Case {
        const char* name;
        int id;
        std::vector<Part> parts;
        // Just the columns listed here are compared for a case; the row's other columns may still
        // hold what earlier cases stored.
        Columns after;
    };
    const Case cases[] = {
        {"names, trimmed",
         5,
         Fields({{"Title", "  新名  "}, {"Content", " 说明 "}}),
         {{"Title", "新名"}, {"Content", "说明"}}},
        {"the same title under another parent", 5, Fields({{"Title", "s11"}}), {{"Title", "s11"}}},
        {"a mapping section",
         5,
         Fields({{"Title", "s5"}, {"Category", "2"}, {"Mapping", "8"}}),
         {{"Category", "2"}, {"Mapping", "8"}}},
        {"a mapping only for a mapping section",
         5,
         Fields({{"Title", "s5"}, {"Category", "0"}, {"Mapping", "8"}}),
         {{"Category", "0"}, {"Mapping", "0"}}},
        {"a link",
         5,
         Fields({{"Title", "s5"}, {"Category", "1"}, {"Content", "http://wap.example/x"}}),
         {{"Category", "1"}, {"Content", "http://wap.example/x"}}},
        {"small icon and templates",
         5,
         Fields({{"Title", "s5"}, {"List", "3"}, {"Templet", "t1"}, {"ContentTemplet", "t1"}}),
         {{"List", "3"}, {"Templet", "t1"}, {"ContentTemplet", "t1"}}},
        {"features",
         5,
         Fields({{"Title", "s5"},
                 {"Trade", "1"},
                 {"Remark", "1"},
                 {"RemarkType", "1"},
                 {"Publish", "1"},
                 {"Examine", "1"}}),
         {{"Trade", "1"},
          {"Remark", "1"},
          {"RemarkType", "1"},
          {"Publish", "1"},
          {"Examine", "1"}}},
        {"unticked features: their settings go, and what is not sent is 0",
         5,
         Fields({{"Title", "s5"}, {"RemarkType", "1"}, {"Examine", "1"}}),
         {{"Trade", "0"},
          {"Remark", "0"},
          {"RemarkType", "0"},
          {"Publish", "0"},
          {"Examine", "0"}}},
        {"counts and sorts",
         5,
         Fields({{"Title", "s5"},
                 {"StaplePage", "5"},
                 {"ContentPage", "30"},
                 {"StapleAlign", "1"},
                 {"StapleCount", "2"},
                 {"StapleSort", "2"},
                 {"ContentAlign", "2"},
                 {"ContentCount", "3"},
                 {"ContentSort", "1"}}),
         {{"StaplePage", "5"},
          {"ContentPage", "30"},
          {"StapleAlign", "1"},
          {"StapleCount", "2"},
          {"StapleSort", "2"},
          {"ContentAlign", "2"},
          {"ContentCount", "3"},
          {"ContentSort", "1"}}},
        {"a count that is no number",
         5,
         Fields({{"Title", "s5"}, {"StaplePage", "abc"}, {"ContentPage", ""}}),
         {{"StaplePage", "0"}, {"ContentPage", "0"}, {"StapleSort", "0"}}},
        {"access",
         5,
         Fields({{"Title", "s5"}, {"UserStatus", "9999"}, {"UserCent", "50"}}),
         {{"UserStatus", "9999"}, {"UserCent", "50"}}},
        {"a paid section",
         5,
         Fields({{"Title", "s5"},
                 {"IsMISC", "1"},
                 {"MISC_Visit", "/m/"},
                 {"MISC_Fee", "/f/"},
                 {"MISC_Type", "2"},
                 {"MISC_Code", "c'1"},
                 {"MISC_Confirm", "1"}}),
         {{"IsMISC", "1"},
          {"MISC_Visit", "/m/"},
          {"MISC_Fee", "/f/"},
          {"MISC_Type", "2"},
          {"MISC_Code", "c'1"},
          {"MISC_Confirm", "1"}}},
        {"an unpaid section keeps no MISC values",
         5,
         Fields(
             {{"Title", "s5"}, {"MISC_Visit", "/m/"}, {"MISC_Type", "2"}, {"MISC_Confirm", "1"}}),
         {{"IsMISC", "0"}, {"MISC_Visit", ""}, {"MISC_Type", "0"}, {"MISC_Confirm", "0"}}},
        {"a topic takes no section settings but may be paid",
         1,
         Fields({{"Title", "主题"},
                 {"Category", "1"},
                 {"Content", "x"},
                 {"Mapping", "8"},
                 {"List", "3"},
                 {"Trade", "1"},
                 {"Remark", "1"},
                 {"RemarkType", "1"},
                 {"Publish", "1"},
                 {"Examine", "1"},
                 {"IsMISC", "1"},
                 {"MISC_Visit", "/t/"},
                 {"StaplePage", "7"}}),
         {{"Title", "主题"},
          {"Category", "0"},
          {"Mapping", "0"},
          {"List", "0"},
          {"Trade", "0"},
          {"Remark", "0"},
          {"RemarkType", "0"},
          {"Publish", "0"},
          {"Examine", "0"},
          {"IsMISC", "1"},
          {"MISC_Visit", "/t/"},
          {"StaplePage", "7"}}},
    };
    // What editing never changes.
    const Columns kept = Of(5, {"Follow", "Mark", "Serial", "Hidden", "Coop", "Hit", "Intime",
                                "Outime", "Icon", "Logo", "GroupId"});
    // Row 5's untouched columns are compared again after each case, including the one that edits
    // topic 1, so a change that slips in is reported under the case that made it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = Modify(c.id, c.parts);
        // Row 1 is the one topic among the cases, and a topic has its own success message.
        EXPECT_TRUE(Has(body, Hint(c.id == 1 ? "主题编辑成功" : "栏目编辑成功"))) << body;
        Columns wanted;
        // Despite its name, this map receives what is stored now, read for the keys of c.after.
        // Comparing two maps reports all the wrong columns of a case in one failure.
        for (const auto& [column, value] : c.after) wanted[column] = Column(c.id, column);
        EXPECT_EQ(wanted, c.after);
        EXPECT_EQ(Of(5, {"Follow", "Mark", "Serial", "Hidden", "Coop", "Hit", "Intime", "Outime",
                         "Icon", "Logo", "GroupId"}),
                  kept);
    }
}

TEST_P(StapleEditTest, RefusalsChangeNothing) {
    // The padding alone is exactly 1048576 bytes, the limit named in the message. The title field
    // and the multipart boundaries around it push the body over.
    std::vector<Part> oversized = Fields({{"Title", "大"}});
    // The nullopt stands where an upload has its file name, so the padding is posted as an
    // ordinary field.
    oversized.push_back({"Pad", std::string(1048576, 'x'), std::nullopt});
    struct Case {
        const char* name;
        int id;
        std::vector<Part> parts;
        std::shared_ptr<IPower> power;
        std::string message;
    };
    // The two taken titles are each held by a row with the same parent: s6 sits beside 5 under
    // topic 1, and s10 is a topic like 1. The test above covers the opposite case, where 5 may
    // take s11 because that row lies under topic 10.
    const Case cases[] = {
        {"no right", 5, Fields({{"Title", "新"}}), PowerWithout({"ModifyStaple"}),
         "您没有编辑主题/栏目的权限"},
        {"no such row", 999, Fields({{"Title", "新"}}), FullPower(), "找不到您要编辑的栏目"},
        {"no row at all", 0, Fields({{"Title", "新"}}), FullPower(), "找不到您要编辑的栏目"},
        {"section title of blanks", 5, Fields({{"Title", "  "}}), FullPower(), "请输入栏目名称"},
        {"topic title of blanks", 1, Fields({{"Title", ""}}), FullPower(), "请输入主题名称"},
        {"mapping without section", 5, Fields({{"Title", "s5"}, {"Category", "2"}}), FullPower(),
         "请指定您要映射的栏目"},
        {"link without address", 5, Fields({{"Title", "s5"}, {"Category", "1"}}), FullPower(),
         "请在栏目说明里输入连接地址"},
        {"a sibling's title", 5, Fields({{"Title", "s6"}}), FullPower(), "栏目名称已被占用"},
        {"another topic's title", 1, Fields({{"Title", "s10"}}), FullPower(), "主题名称已被占用"},
        {"over the body limit", 5, oversized, FullPower(), "超过最大数据请求长度：1048576"},
    };
    // Taken once before the loop, so each refusal is measured against the same starting state and
    // a change made by one case cannot become the baseline of the next.
    const auto staples = Rows("ZAVIO_STAPLE");
    const auto contents = Rows("ZAVIO_CONTENT");
    // A successful save rebuilds this entry, so the marker still being there at the end shows that
    // none of the refused requests got as far as the rebuild.
    site_.Set("Zavio.MISC", platform::Variant("untouched"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = Modify(c.id, c.parts, c.power);
        // The body is cut to 3000 characters for the failure message, which keeps the output
        // readable if a large request is echoed.
        EXPECT_TRUE(Has(body, Warning(c.message))) << body.substr(0, 3000);
        // The script must end by enabling the submit button again; otherwise the user could not
        // correct the form and send it a second time.
        EXPECT_TRUE(Has(body,
                        "    prt.document.getElementById(\"frmMain\").SubmitButton.disabled "
                        "= false;\r\n}"));
        // A successful save opens the section in the simulator, so this call must be missing from
        // a refusal.
        EXPECT_FALSE(Has(body, "Simulator.open"));
        EXPECT_EQ(Rows("ZAVIO_STAPLE"), staples);
        EXPECT_EQ(Rows("ZAVIO_CONTENT"), contents);
    }
    // An empty body is no form.
    const std::string plain =
        Send("POST", "/admin_staple.asp?Handle=modify&SeqId=5", "", "text/plain", FullPower()).body;
    // A body without multipart content gets the same message as one that is too large, although
    // nothing here exceeds the limit.
    EXPECT_TRUE(Has(plain, Warning("超过最大数据请求长度：1048576"))) << plain;
    EXPECT_EQ(Rows("ZAVIO_STAPLE"), staples);
    EXPECT_EQ(shared::ToStr(Entry("Zavio.MISC")), "untouched");
}

// A topic's group reaches its whole subtree when three things hold: groups are in use, the
// administrator's status is 1 and the form posts a group other than 0. Posting 7 for topic 1
// changes 1, 5, 6 and 8 and leaves 10 and 11 alone, while posting 0 changes row 1 and nothing
// below it.
TEST_P(StapleEditTest, ATopicsGroupGoesDownOnlyFromTheGroupRowAndNeverAsNoGroup) {
    struct Case {
        const char* name;
        bool grouped_setting;
        // Passed on to PowerWithout: 1 is a full administrator and 0 an ordinary one who still has
        // every right.
        int16_t status;
        int id;
        std::vector<Part> parts;
        std::map<int, std::string> groups;  // of 1, 5, 6, 8, 10 and 11 afterwards
    };
    // The groups as SetUp stores them. The loop writes them back before each case, and the cases
    // that must change nothing expect this same map.
    const std::map<int, std::string> before{{1, "3"}, {5, "3"},  {6, "4"},
                                            {8, "4"}, {10, "3"}, {11, "4"}};
    const Case cases[] = {
        {"full administrator, groups in use",
         true,
         1,
         1,
         Fields({{"Title", "s1"}, {"Group", "7"}}),
         {{1, "7"}, {5, "7"}, {6, "7"}, {8, "7"}, {10, "3"}, {11, "4"}}},
        {"no group picked: the topic has none, its rows keep theirs",
         true,
         1,
         1,
         Fields({{"Title", "s1"}, {"Group", "0"}}),
         {{1, "0"}, {5, "3"}, {6, "4"}, {8, "4"}, {10, "3"}, {11, "4"}}},
        {"groups not in use: the form has no group row", false, 1, 1, Fields({{"Title", "s1"}}),
         before},
        {"groups not in use, a group posted anyway", false, 1, 1,
         Fields({{"Title", "s1"}, {"Group", "7"}}), before},
        {"a form without the group row while groups are in use", true, 1, 1,
         Fields({{"Title", "s1"}}), before},
        {"not a full administrator", true, 0, 1, Fields({{"Title", "s1"}, {"Group", "7"}}), before},
        {"a section", true, 1, 5, Fields({{"Title", "s5"}, {"Group", "7"}}), before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case overwrites the groups of the whole subtree, so without this reset the
        // later cases would start from 7.
        for (const auto& [id, group] : before)
            Sql("UPDATE ZAVIO_STAPLE SET GroupId=" + group + " WHERE SeqId=" + std::to_string(id));
        UseConfig(c.grouped_setting ? kGroupedConfig : testing::kStapleConfig);
        // The empty list takes no right away, so the status is the one difference between the
        // administrators compared here.
        const std::string body = Modify(c.id, c.parts, PowerWithout({}, c.status));
        // This ending is shared by the topic and the section message, so one check serves both
        // kinds of row.
        EXPECT_TRUE(Has(body, "编辑成功\");")) << body;
        EXPECT_EQ(Groups(), c.groups);
        // The script must give the opener the group that is stored, not the one that was posted.
        // In the section case 7 is posted, but the row keeps 3 and the script has to say 3.
        EXPECT_TRUE(Has(body, "            item.Group = " + c.groups.at(c.id) + ";")) << body;
    }
}

// The same title is written in two ways. Inside a script string the quote, the less-than sign and
// the line break are escaped; for innerHTML the text is first made HTML, so the quote becomes an
// entity, and then put into a script string.
TEST_P(StapleEditTest, ANewTitleReachesTheSectionsOwnContentsAndTheOpenersTree) {
    // The title holds a quote, a tag, an ampersand, a closing script tag and a line break, each of
    // which would break the reply if it were written out raw.
    const std::string title = "x\"<b>&</script>\r\ny";
    const std::string body =
        Modify(5, Fields({{"Title", title}, {"List", "2"}, {"Category", "0"}}));
    // The database keeps the title exactly as posted; escaping belongs to the output.
    EXPECT_EQ(Column(5, "Title"), title);
    EXPECT_EQ(Value("SELECT StapleTitle FROM ZAVIO_CONTENT WHERE SeqId=100"), title);
    // The contents of its subsections carry their own section's title.
    EXPECT_EQ(Value("SELECT StapleTitle FROM ZAVIO_CONTENT WHERE SeqId=101"), "旧");
    // One continuous block, so the order is tested too: the tree item is updated, the tree is
    // redrawn, the simulator opens, the message appears and the button is enabled. The statements
    // that touch the opener stand inside the try, so an opener window that is gone does not stop
    // the lines after it. Group is 3 because no group was posted and the row keeps its own.
    const std::string opener_lines =
        "        var item = prt.opener.tree.getItem(5);\r\n        if (item)\r\n        {\r\n" +
        std::string(R"(            item.Title = "x\"\u003Cb>&\u003C/script>\r\ny";)") +
        "\r\n            item.Category = 0;\r\n            item.List = 2;\r\n"
        "            item.Group = 3;\r\n        }\r\n        prt.opener.initStaple();\r\n    }\r\n"
        "    catch (e)\r\n    {\r\n    }\r\n" +
        R"(    prt.jsnx.Simulator.open("staple.asp?StapleId=5");)" + "\r\n" + Hint("栏目编辑成功") +
        "\r\n" + R"(    prt.document.getElementById("frmMain").SubmitButton.disabled = false;)" +
        "\r\n}";
    // The list and category pictures follow the posted values: List 2 gives list2.gif and Category
    // 0 gives qd_cate0.gif.
    for (
        const std::string& line : std::vector<std::string>{
            std::string("    var prt = window.parent;\r\n    try\r\n    {\r\n") +
                "        var doc = prt.opener.document;",
            R"(        doc.getElementById("tree_title_5").innerHTML = "x&quot;&lt;b&gt;&amp;&lt;/script&gt;\r\ny";)",
            R"(        doc.getElementById("tree_list_5").src = "images/list2.gif";)",
            R"(        doc.getElementById("tree_category_5").src = "images/qd_cate0.gif";)",
            opener_lines,
        }) {
        EXPECT_TRUE(Has(body, line)) << line << "\n" << body;
    }
    EXPECT_TRUE(Has(body, "<title>Zavio v1.3 - 编辑栏目</title>"));
    // The raw title would close the script element early, so it must not occur anywhere in the
    // reply.
    EXPECT_FALSE(Has(body, title));
}

TEST_P(StapleEditTest, APictureReplacesTheOldOneOnlyWhenItIsAnAllowedPicture) {
    // Two old icons with different extensions, one in capitals. A new picture must remove both, or
    // a stale icon5 file would stay beside it.
    site_.site.dir.Write("images/icon5.gif", "old icon");
    site_.site.dir.Write("images/icon5.JPG", "older icon");
    const std::string png = zv::testing::MakePicture("PNG", 8, 8);
    // Builds a form with the title, which each save needs, and one upload with the given content
    // and file name.
    const auto with = [](const std::string& field, const std::string& data,
                         const std::string& name) {
        std::vector<Part> parts = Fields({{"Title", "s5"}});
        parts.push_back({field, data, name});
        return parts;
    };

    // No upload, and text under a picture's name, both keep the stored icon and its file.
    Modify(5, Fields({{"Title", "s5"}}));
    Modify(5, with("Icon", "not a picture", "icon.png"));
    EXPECT_EQ(Column(5, "Icon"), "gif");
    EXPECT_TRUE(Stored("images/icon5.gif"));

    // The content decides the type, not the name: PNG data sent as NEW.GIF is stored as icon5.png
    // with the extension png in the row.
    const std::string body = Modify(5, with("Icon", png, "NEW.GIF"));
    EXPECT_TRUE(Has(body, Hint("栏目编辑成功")));
    EXPECT_EQ(Column(5, "Icon"), "png");
    // An exact comparison, so it also fails if a staged upload is left behind. The .keep file
    // belongs to the folder.
    EXPECT_EQ(ImageFiles(), (std::set<std::string>{".keep", "icon5.png"}));
    EXPECT_EQ(platform::fs::ReadFile(Root() + "/images/icon5.png"), png);

    // The window shows the stored picture with its preview and delete buttons.
    const std::string form = Get("?Handle=modify&SeqId=5").body;
    EXPECT_TRUE(Has(form,
                    "<img id=\"ID_ICON_IMG\" src=\"images/qd_view0.gif\" title=\"预览\" "
                    "align=\"absMiddle\" style=\"cursor:pointer\" "
                    "onclick=\"ImageBox.show(&quot;images/icon5.png&quot;)\" />"))
        << form;
    EXPECT_TRUE(Has(form,
                    "onclick=\"rpc_call_remove_file('staple','icon',5,'ID_ICON_IMG','ID_"
                    "ICON_BTN')\""));
    // Row 5 has no logo, so its window must not offer a preview for one.
    EXPECT_FALSE(Has(form, "ID_LOGO_IMG"));
}

// Replies begin with 0 for a refusal and 1 for success, followed by the message. The refusals run
// first because each of them needs the row and both files still in place.
TEST_P(StapleEditTest, ThePictureDeleteButtonsRemoveTheFileAndTheRowsExtension) {
    // The row names bmp while a png with the same stem also lies in the folder. Deleting must take
    // both: the png, although the row does not mention it, and the bmp, although that type is not
    // in the allowed list.
    site_.site.dir.Write("images/logo1.png", "logo");
    site_.site.dir.Write("images/logo1.bmp", "unlisted type");
    Sql("UPDATE ZAVIO_STAPLE SET Logo='bmp' WHERE SeqId=1");
    site_.Set("Zavio.Index", platform::Variant("home"));
    struct Case {
        const char* name;
        std::string fields;
        std::shared_ptr<IPower> power;
        std::string reply;
    };
    const Case cases[] = {
        {"another kind", "Kind=site&Name=logo&Index=1", FullPower(), "0无效的文件"},
        {"another name", "Kind=staple&Name=../config&Index=1", FullPower(), "0无效的文件"},
        {"no right", "Kind=staple&Name=logo&Index=1", PowerWithout({"ModifyStaple"}),
         "0您没有编辑主题/栏目的权限"},
        {"no row", "Kind=staple&Name=logo&Index=999", FullPower(), "0找不到您要编辑的栏目"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Action("removefile", c.fields, c.power), c.reply);
        // Checked after each refusal, so the case that removed something is the one reported.
        EXPECT_EQ(Column(1, "Logo"), "bmp");
        EXPECT_TRUE(Stored("images/logo1.png") && Stored("images/logo1.bmp"));
    }
    EXPECT_EQ(Action("removefile", "Kind=staple&Name=logo&Index=1"), "1主题LOGO已删除");
    EXPECT_EQ(Column(1, "Logo"), "");
    EXPECT_FALSE(Stored("images/logo1.png") || Stored("images/logo1.bmp"));
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());
    // This test writes no icon5 file, although the row says gif. Deletion still succeeds and
    // clears the extension, so a row whose file has gone can be put right.
    EXPECT_EQ(Action("removefile", "Kind=staple&Name=icon&Index=5"), "1栏目大图标已删除");
    EXPECT_EQ(Column(5, "Icon"), "");
}

// A save clears the cached pages of the row and of its direct parent, not those of its children or
// of ancestors further up. The home page goes when a topic or a section directly under a topic is
// saved.
TEST_P(StapleEditTest, ASaveClearsThePagesThatShowTheRowAndRebuildsThePaidSnapshot) {
    // Puts the home entry and one cached page for each of the three levels back, so every step
    // starts with a full cache.
    const auto store = [&] {
        site_.Set("Zavio.Index", platform::Variant("home"));
        for (int id : {1, 5, 8}) {
            site_.site.dir.Write("cache/staple" + std::to_string(id) + "/index_1.xml", "x");
        }
    };
    const auto kept = [&](int id) {
        return Stored("cache/staple" + std::to_string(id) + "/index_1.xml");
    };
    store();
    // Section 8 lies two levels below topic 1, so its own pages and those of 5 go, while the
    // topic's pages and the home page stay.
    Modify(8, Fields({{"Title", "s8"}}));
    EXPECT_TRUE(!kept(8) && !kept(5) && kept(1));
    EXPECT_FALSE(Entry("Zavio.Index").IsEmpty());

    store();
    // Section 5 sits directly under the topic, so the topic's pages and the home page are cleared
    // as well. Its child 8 is left alone.
    Modify(5, Fields({{"Title", "s5"}, {"IsMISC", "1"}, {"MISC_Visit", "/pay/"}}));
    EXPECT_TRUE(!kept(5) && !kept(1) && kept(8));
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());
    const platform::Variant snapshot = Entry("Zavio.MISC");
    // An assertion that stops the test, because the lines after it read the value as an array.
    ASSERT_TRUE(snapshot.IsArray());
    // The second dimension counts the paid sections from 0, so an upper bound of 0 means exactly
    // one.
    ASSERT_EQ(snapshot.AsArray().UBound(2), 0);
    // The first index picks the column and the second the section: column 2 holds the Mark and
    // column 3 the MISC_Visit value.
    EXPECT_EQ(shared::ToStr(snapshot.AsArray()(2, 0)), "1_5");
    EXPECT_EQ(shared::ToStr(snapshot.AsArray()(3, 0)), "/pay/");

    store();
    Modify(1, Fields({{"Title", "s1"}}));
    EXPECT_TRUE(!kept(1) && kept(5) && kept(8));
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());

    // No paid section left: an empty snapshot, rebuilt on every save.
    Modify(5, Fields({{"Title", "s5"}}));
    ASSERT_TRUE(Entry("Zavio.MISC").IsArray());
    // An upper bound of -1 means no sections. The entry must still be an array and not empty,
    // which is how a cleared cache entry looks.
    EXPECT_EQ(Entry("Zavio.MISC").AsArray().UBound(2), -1);
}

// A trigger makes one later update fail while the edited topic's own row is free to change, so the
// test shows whether the rows, the pictures and the cache entries are undone or left alone
// together.
TEST_P(StapleEditTest, ASaveThatFailsHalfWayLeavesRowsAndFilesAsTheyWere) {
    UseConfig(kGroupedConfig);
    site_.site.dir.Write("images/icon1.gif", "old icon");
    Sql("UPDATE ZAVIO_STAPLE SET Icon='gif' WHERE SeqId=1");
    // Section contents hang on 5 and 8, so topic 1 needs one of its own for the new title to reach
    // and fail on.
    PutContent(102, 1, "1");
    const bool sqlite = GetParam() == platform::db::Engine::kSqlite;
    struct Case {
        const char* name;
        std::string table;
        std::string when;  // the rows whose change fails
    };
    // Both conditions name a row other than the edited topic 1. Row 8 lies two levels down, so the
    // second case fails while the group is being handed to the subtree.
    const Case cases[] = {
        {"the contents' title", "ZAVIO_CONTENT", "NEW.SeqId=102"},
        {"the group handed down", "ZAVIO_STAPLE", "NEW.SeqId=8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (sqlite) {
            // SQLite takes the condition and the error in the trigger itself.
            Sql("CREATE TRIGGER zv_fail BEFORE UPDATE ON " + c.table + " WHEN " + c.when +
                " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        } else {
            // PostgreSQL needs a function for the trigger to call. RETURN NEW lets the rows that
            // do not match go through unchanged.
            Sql("CREATE FUNCTION zv_fail() RETURNS trigger AS $$ BEGIN IF " + c.when +
                " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            Sql("CREATE TRIGGER zv_fail BEFORE UPDATE ON " + c.table +
                " FOR EACH ROW EXECUTE FUNCTION zv_fail()");
        }
        // Taken inside the loop, after the trigger exists and just before the save, so the
        // comparison covers the save alone.
        const auto staples = Rows("ZAVIO_STAPLE");
        const auto contents = Rows("ZAVIO_CONTENT");
        const auto files = ImageFiles();
        site_.Set("Zavio.Index", platform::Variant("home"));
        site_.Set("Zavio.MISC", platform::Variant("untouched"));
        // The form changes the title, the group, the paid flag and the icon at once, so each kind
        // of work is under way when the failure comes.
        std::vector<Part> parts = Fields({{"Title", "新主题"}, {"Group", "7"}, {"IsMISC", "1"}});
        parts.push_back({"Icon", zv::testing::MakePicture("PNG", 8, 8), "new.png"});
        // The database error must leave the handler as an exception and not turn into an ordinary
        // reply.
        EXPECT_THROW(Modify(1, parts), platform::ComError);
        EXPECT_EQ(Rows("ZAVIO_STAPLE"), staples);
        EXPECT_EQ(Rows("ZAVIO_CONTENT"), contents);
        EXPECT_EQ(ImageFiles(), files);
        // Equal file names would not reveal that the old icon had been overwritten, so its content
        // is read as well.
        EXPECT_EQ(platform::fs::ReadFile(Root() + "/images/icon1.gif"), "old icon");
        EXPECT_EQ(shared::ToStr(Entry("Zavio.Index")), "home");
        EXPECT_EQ(shared::ToStr(Entry("Zavio.MISC")), "untouched");
        // PostgreSQL names the table when dropping a trigger, SQLite does not. The next case
        // creates a trigger with the same name, so it has to go here.
        Sql(sqlite ? "DROP TRIGGER zv_fail" : "DROP TRIGGER zv_fail ON " + c.table);
        // Dropped after the trigger, because PostgreSQL refuses to drop a function that a trigger
        // still uses.
        if (!sqlite) Sql("DROP FUNCTION zv_fail()");
    }
}

TEST_P(StapleEditTest, TheEditWindowShowsTheRowsSettings) {
    // Group 4 belongs to the administrator and differs from row 5's group 3, so the jsnx.Group
    // line below shows whose group the page hands over.
    Sql("UPDATE ZAVIO_ADMIN SET GroupId=4 WHERE Name='admin'");
    // The title and description contain markup that would break out of their fields if written
    // raw. Templet is T1 in capitals while the list offers t1, so the option is selected without
    // regard to case.
    Sql("UPDATE ZAVIO_STAPLE SET Title='a<b>\"c',Content='</textarea>x',Category=2,Mapping=8,"
        "List=3,Templet='T1',Remark=1,RemarkType=1,Publish=0,Examine=0,StapleSort=2,"
        "UserStatus=999,IsMISC=0,MISC_Visit='/v/' WHERE SeqId=5");
    const std::string section = Get("?Handle=modify&SeqId=5").body;
    // Fields that depend on a switch are shown with their value but disabled: Examine because
    // Publish is 0, and MISC_Visit because IsMISC is 0. The Mapping list holds just its first
    // entry, and the stored 8 travels in jsnx.Mapping.
    for (
        const std::string& line : std::vector<std::string>{
            "<title>Zavio v1.3 - 编辑栏目</title>",
            std::string("jsnx.SeqId = 5;\r\njsnx.Follow = 1;\r\njsnx.Mapping = 8;\r\n") +
                "jsnx.Share = 0;\r\njsnx.Group = 4;\r\njsnx.Power = 1;\r\n",
            R"(<script language="javascript" src="images/zv_staple1.js"></script>)" +
                std::string("\r\n</head>\r\n") + R"(<body class="system2">)",
            R"(<form id="frmMain" action="admin_staple.asp?Handle=modify&amp;SeqId=5" method="post" enctype="multipart/form-data" target="console")",
            "<b>编辑栏目</b>",
            R"(value="a&lt;b&gt;&quot;c")",
            ">&lt;/textarea&gt;x</textarea>",
            R"(<option value="2" selected="true">栏目映射</option>)",
            R"(<select name="LinkParent" class="sel" style="display:none")",
            R"(<select name="Mapping" class="sel" style="width:200px"><option value="0">选择映射的栏目</option></select>)",
            R"(src="images/list3.gif")",
            R"js(onclick="ImageBox.list('frmMain', 4, 1, 3)")js",
            R"(<option value="t1" selected="true">t1</option>)",
            R"(<input type="checkbox" name="Remark" value="1" checked="true")",
            R"(<select name="RemarkType" class="sel"><option value="0">只允许注册用户发表评论</option><option value="1" selected="true">)",
            R"(<input type="checkbox" name="Examine" value="1" disabled="true" />)",
            R"(<option value="2" selected="true">按点击率</option>)",
            R"(<option value="999" selected="true">访问用户</option>)",
            R"(<input type="text" name="MISC_Visit" class="txt" value="/v/" disabled="true" />)",
            R"js(value="保存编辑" onclick="Form.submit(this)")js",
            R"(<iframe id="console" name="console")",
        }) {
        EXPECT_TRUE(Has(section, line)) << line << "\n" << section;
    }
    EXPECT_FALSE(Has(section, "name=\"Group\""));

    // A topic's window: no section rows; the group row for a full administrator with groups.
    Sql("INSERT INTO ZAVIO_ADMIN_GROUP (SeqId,Name) VALUES (3,'组<3>')");
    // With groups switched on and group 3 inserted, the topic's window has a group row with the
    // topic's own group selected and its name escaped.
    UseConfig(kGroupedConfig);
    const std::string topic = Get("?Handle=modify&SeqId=1").body;
    EXPECT_TRUE(Has(topic, "<title>Zavio v1.3 - 编辑主题</title>"));
    EXPECT_TRUE(Has(topic, ">主题横幅</td>"));
    EXPECT_TRUE(Has(topic, "<option value=\"3\" selected=\"true\">组&lt;3&gt;</option>"));
    for (const char* absent : {"name=\"Category\"", "name=\"List\"", "name=\"Trade\""})
        EXPECT_FALSE(Has(topic, absent)) << absent;
    EXPECT_TRUE(Has(topic, "name=\"IsMISC\""));
    // The same topic and the same setting, but an ordinary administrator: the group row must be
    // gone.
    EXPECT_FALSE(Has(Get("?Handle=modify&SeqId=1", PowerWithout({}, 0)).body, "name=\"Group\""));

    struct Refusal {
        std::string query;
        std::shared_ptr<IPower> power;
        std::string message;
    };
    // The last query writes Modify with a capital and must reach the same window, so the action
    // name is matched without regard to case.
    const Refusal refusals[] = {
        {"?Handle=modify&SeqId=5", PowerWithout({"ModifyStaple"}), "您没有编辑主题/栏目的权限"},
        {"?Handle=modify&SeqId=0", FullPower(), "找不到您要编辑的栏目"},
        {"?Handle=Modify&SeqId=999", FullPower(), "找不到您要编辑的栏目"},
    };
    for (const Refusal& r : refusals) {
        const std::string body = Get(r.query, r.power).body;
        EXPECT_TRUE(Has(body, "<b>" + r.message + "</b>")) << r.query << body;
        // A refused request gets the message alone, with no form that could be sent.
        EXPECT_FALSE(Has(body, "<form")) << r.query;
    }
}

// The TEST_P cases run once for each engine listed here, and the half-way test reads the parameter
// to choose its trigger syntax.
INSTANTIATE_TEST_SUITE_P(Engines, StapleEditTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin

// Creating topics and sections: the refusals, the stored row with its Mark path and group, the
// pictures taken only when their bytes are pictures, the answer script, the caches and the paid
// sections' snapshot, titles kept unique under concurrent creation, and ids never reused.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "images.hpp"
#include "staple_site.hpp"
#include "zv/platform/fs.hpp"

namespace zv::admin {
namespace {

using testing::Fields;
using testing::FullPower;
using testing::Part;
using testing::PowerWithout;

// Adds the script lines that the answers are compared with. The tests take the engine as their
// parameter, so each one must hold on every engine listed at the end of the file.
class StapleAddTest : public testing::StapleSite {
protected:
    // The script line of a refusal, with its exact indentation and closing semicolon. The message
    // is inserted as it is, without escaping.
    static std::string Warning(const std::string& message) {
        return "    prt.MsgBox.show(MSG_WARNING, \"" + message + "\");";
    }
    // The script line of a success. It differs from a refusal only in the MSG_HINT constant, so a
    // match tells the two outcomes apart even if their texts were alike.
    static std::string Hint(const std::string& message) {
        return "    prt.MsgBox.show(MSG_HINT, \"" + message + "\");";
    }
    static bool Has(const std::string& body, const std::string& text) {
        return body.find(text) != std::string::npos;
    }
};

// The one stored topic serves as the parent of the section cases and as the title already in use.
// Every case must leave it as the only row, hence the count of 1 after each request.
TEST_P(StapleAddTest, RefusalsStoreNothing) {
    Put(1000, 0, "1000", "新闻");
    struct Case {
        const char* name;
        int type;
        std::vector<Part> parts;
        std::shared_ptr<IPower> power;
        std::string message;
    };
    // The order of the checks matters in two cases: a section without a parent is refused for its
    // title when a topic already has it, and for the missing parent only when the title is free. A
    // body that is not multipart gets the same message as one that is too long.
    const Case cases[] = {
        {"no right", 0, Fields({{"Title", "体育"}}), PowerWithout({"AddStaple"}),
         "您没有添加主题/栏目的权限"},
        {"topic of blanks", 0, Fields({{"Title", "   "}}), FullPower(), "请输入主题名称"},
        {"section of blanks", 1, Fields({{"Title", " "}, {"Follow", "1000"}}), FullPower(),
         "请输入栏目名称"},
        {"mapping without section", 1,
         Fields({{"Title", "映射"}, {"Follow", "1000"}, {"Category", "2"}}), FullPower(),
         "请指定您要映射的栏目"},
        {"link without address", 1,
         Fields({{"Title", "连接"}, {"Follow", "1000"}, {"Category", "1"}}), FullPower(),
         "请在栏目说明里输入连接地址"},
        {"topic title taken", 0, Fields({{"Title", "新闻"}}), FullPower(), "主题名称已被占用"},
        {"parentless section with a topic's title", 1, Fields({{"Title", "新闻"}}), FullPower(),
         "栏目名称已被占用"},
        {"parentless section", 1, Fields({{"Title", "体育"}}), FullPower(), "请选择所属栏目"},
        {"parent that is not there", 1, Fields({{"Title", "体育"}, {"Follow", "999999"}}),
         FullPower(), "请选择所属栏目"},
        {"not multipart", 0, {}, FullPower(), "超过最大数据请求长度：1048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty part list marks the case that is not multipart; it is sent directly as
        // text/plain, with Type=0 in the address.
        const std::string body = c.parts.empty()
                                     ? Send("POST", "/admin_staple.asp?Handle=add&Type=0&Option=1",
                                            "", "text/plain", c.power)
                                           .body
                                     : Add(c.type, c.parts, c.power);
        EXPECT_TRUE(Has(body, Warning(c.message))) << body;
        // The script must address the form that was submitted: number 1 for a topic, 2 for a
        // section. The text/plain case counts as a topic because its address says Type=0.
        EXPECT_TRUE(Has(body, "    var frm = prt.document.getElementById(\"frmMain_" +
                                  std::to_string(c.parts.empty() ? 1
                                                 : c.type == 0   ? 1
                                                                 : 2) +
                                  "\");"));
        // The button has to be enabled again, or the administrator could not correct the entry and
        // resubmit. The closing brace in the match shows that nothing follows this line in the
        // function.
        EXPECT_TRUE(Has(body, "    frm.SubmitButton.disabled = false;\r\n}"));
        // A refused entry must not appear in the page's list of topics and sections either.
        EXPECT_FALSE(Has(body, "prt.$staple.push")) << body;
        EXPECT_EQ(Count("ZAVIO_STAPLE"), 1);
    }
}

// Checks both sides of the limit of 1024 * 1024 = 1048576 bytes: one byte more is refused and
// stores nothing, the exact size creates the section. The whole body counts, with its boundaries
// and part headers, not just the field values.
TEST_P(StapleAddTest, TheBodyLimitIsOneMebibyteExactly) {
    Put(1000, 0, "1000", "新闻");
    const auto body_of = [](std::size_t total) {
        // The title part is fixed; the padding field makes the body exactly `total` bytes long.
        std::vector<Part> parts = Fields({{"Title", "体育"}, {"Follow", "1000"}});
        parts.push_back({"Pad", "", std::nullopt});
        // Measured with the padding part present but empty, so its own header is already counted
        // and each added character lengthens the body by one byte. The total must not be below
        // this size, since the unsigned subtraction would wrap around.
        const std::size_t bare = testing::Multipart(parts).size();
        parts.back().data.assign(total - bare, 'x');
        return parts;
    };
    const std::string over = Add(1, body_of(1048577));
    EXPECT_TRUE(Has(over, Warning("超过最大数据请求长度：1048576"))) << over.substr(0, 2000);
    EXPECT_EQ(Count("ZAVIO_STAPLE"), 1);
    // Confirms the size before it is relied on; a shorter body would also be accepted and would
    // prove nothing about the limit.
    ASSERT_EQ(testing::Multipart(body_of(1048576)).size(), 1048576U);
    const std::string exact = Add(1, body_of(1048576));
    EXPECT_TRUE(Has(exact, Hint("栏目新建成功"))) << exact.substr(0, 2000);
    EXPECT_EQ(Count("ZAVIO_STAPLE", "Title='体育'"), 1);
}

TEST_P(StapleAddTest, ATopicTakesOnlyTheTopicsFieldsAndItsOwnIdAsMark) {
    // The administrator's own group, 5, differs from the 3 posted later and from the default 0, so
    // the stored number shows which source was used.
    Sql("UPDATE ZAVIO_ADMIN SET GroupId=5 WHERE Name='admin'");
    // Posts section settings with values other than zero, so that a 0 in the row means the field
    // was ignored and not merely absent. The blanks around the title must be gone from the stored
    // row.
    const std::string body = Add(0, Fields({{"Title", "  体育  "},
                                            {"Content", "说明"},
                                            {"Category", "1"},
                                            {"Mapping", "7"},
                                            {"List", "3"},
                                            {"Trade", "1"},
                                            {"Publish", "1"},
                                            {"Examine", "1"},
                                            {"IsMISC", "1"},
                                            {"MISC_Visit", "/m/"},
                                            {"Follow", "12"},
                                            {"StaplePage", "5"},
                                            {"ContentPage", "30"},
                                            {"UserStatus", "9999"},
                                            {"Templet", "t1"}}));
    const std::string id = Value("SELECT SeqId FROM ZAVIO_STAPLE WHERE Title='体育'");
    ASSERT_FALSE(id.empty()) << body;
    const auto row = site_.Direct("SELECT * FROM ZAVIO_STAPLE WHERE SeqId=" + id);
    // A topic has no parent, so its Mark path consists of its own id alone.
    EXPECT_EQ(shared::ToStr(row->Field("Mark")), id);
    // Serial, Hidden and Coop were not posted and show their starting values; the other columns
    // were posted and must have been dropped.
    for (const char* zero : {"Category", "Mapping", "List", "Trade", "Publish", "Examine", "IsMISC",
                             "Follow", "Serial", "Hidden", "Coop"}) {
        EXPECT_EQ(shared::ToLng(row->Field(zero)), 0) << zero;
    }
    EXPECT_EQ(shared::ToStr(row->Field("MISC_Visit")), "");
    EXPECT_EQ(shared::ToStr(row->Field("Content")), "说明");
    EXPECT_EQ(shared::ToLng(row->Field("StaplePage")), 5);
    EXPECT_EQ(shared::ToLng(row->Field("ContentPage")), 30);
    EXPECT_EQ(shared::ToLng(row->Field("UserStatus")), 9999);
    EXPECT_EQ(shared::ToStr(row->Field("Templet")), "t1");
    EXPECT_EQ(shared::ToLng(row->Field("Intime")), shared::ToLng(row->Field("Outime")));
    // A full administrator's topic takes the group of the form, 0 when the form offers none.
    EXPECT_EQ(shared::ToLng(row->Field("GroupId")), 0);
    // Matched as one piece because the order counts: the new entry is pushed first, then the tree
    // is reset and the list initialised, and the message comes last.
    EXPECT_TRUE(
        Has(body, "    prt.$staple.push({SeqId:" + id +
                      ", Title:\"体育\", List:0, Category:0, Coop:0, Follow:0, "
                      "Hidden:0, Mark:'" +
                      id + "', Group:0});\r\n    prt.tree.reset();\r\n    prt.initStaple();\r\n" +
                      Hint("主题新建成功")))
        << body;

    Add(0, Fields({{"Title", "分组的"}, {"Group", "3"}}));
    EXPECT_EQ(Value("SELECT GroupId FROM ZAVIO_STAPLE WHERE Title='分组的'"), "3");
    // An administrator who is not a full one gives his own group.
    Add(0, Fields({{"Title", "他的"}, {"Group", "3"}}), PowerWithout({}, 0));
    EXPECT_EQ(Value("SELECT GroupId FROM ZAVIO_STAPLE WHERE Title='他的'"), "5");
}

TEST_P(StapleAddTest, ASectionTakesItsParentsMarkAndTheCreatorsGroup) {
    Sql("UPDATE ZAVIO_ADMIN SET GroupId=5 WHERE Name='admin'");
    // Three groups are in play: 9 on both parents, 3 in the form and 5 on the administrator. Only
    // the administrator's may reach the new section.
    Put(1012, 0, "1012", "", ",GroupId", ",9");
    Put(1040, 1012, "1012_1040", "", ",GroupId", ",9");
    const std::string body = Add(1, Fields({{"Title", "赛事"},
                                            {"Follow", "1040"},
                                            {"Category", "0"},
                                            {"Mapping", "7"},
                                            {"RemarkType", "1"},
                                            {"Examine", "1"},
                                            {"Trade", "1"},
                                            {"Publish", "1"},
                                            {"List", "2"},
                                            {"MISC_Code", "abc"},
                                            {"Group", "3"}}));
    const std::string id = Value("SELECT SeqId FROM ZAVIO_STAPLE WHERE Title='赛事'");
    ASSERT_FALSE(id.empty()) << body;
    // The path is the parent's Mark, an underscore and the new id, so below 1012_1040 it names
    // every ancestor from the topic down.
    EXPECT_EQ(Column(std::stoi(id), "Mark"), "1012_1040_" + id);
    EXPECT_EQ(Column(std::stoi(id), "Follow"), "1040");
    EXPECT_EQ(Column(std::stoi(id), "GroupId"), "5");
    // The posted 7 is dropped because Category is 0; a mapping goes with Category 2.
    EXPECT_EQ(Column(std::stoi(id), "Mapping"), "0");
    // Comment and review settings need their features; MISC values need the paid flag.
    EXPECT_EQ(Column(std::stoi(id), "RemarkType"), "0");
    EXPECT_EQ(Column(std::stoi(id), "Examine"), "1");
    EXPECT_EQ(Column(std::stoi(id), "MISC_Code"), "");
    EXPECT_EQ(Column(std::stoi(id), "Trade"), "1");
    EXPECT_EQ(Column(std::stoi(id), "List"), "2");
    EXPECT_TRUE(Has(body, Hint("栏目新建成功")));
    // The same title under another parent is another section.
    Add(1, Fields({{"Title", "赛事"}, {"Follow", "1012"}}));
    EXPECT_EQ(Count("ZAVIO_STAPLE", "Title='赛事'"), 2);
}

// The bytes decide whether an upload is kept and which extension it gets; the client's file name
// decides neither. An upload that is no picture is left out without refusing the topic.
TEST_P(StapleAddTest, PicturesAreTakenByTheirBytesAndStoredInLowerCase) {
    const std::string png = zv::testing::MakePicture("PNG", 8, 8);
    const std::string jpeg = zv::testing::MakePicture("JPEG", 8, 8);
    std::vector<Part> parts = Fields({{"Title", "图片"}});
    // The name carries a Windows path and capitals; neither may reach the stored extension or the
    // file, which is named after the column and the row's id.
    parts.push_back({"Icon", png, "C:\\pictures\\BANNER.PNG"});
    parts.push_back({"Logo", "a text that its name calls a picture", "logo.gif"});
    Add(0, parts);
    const std::string id = Value("SELECT SeqId FROM ZAVIO_STAPLE WHERE Title='图片'");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Column(std::stoi(id), "Icon"), "png");
    EXPECT_EQ(Column(std::stoi(id), "Logo"), "");
    EXPECT_TRUE(platform::fs::Exists(Root() + "/images/icon" + id + ".png"));
    EXPECT_FALSE(platform::fs::Exists(Root() + "/images/logo" + id + ".gif"));

    // A JPEG under a name that says otherwise is stored as what it is.
    parts = Fields({{"Title", "照片"}});
    parts.push_back({"Logo", jpeg, "photo.gif"});
    Add(0, parts);
    const std::string other = Value("SELECT SeqId FROM ZAVIO_STAPLE WHERE Title='照片'");
    EXPECT_EQ(Column(std::stoi(other), "Logo"), "jpg");
    EXPECT_TRUE(platform::fs::Exists(Root() + "/images/logo" + other + ".jpg"));
}

TEST_P(StapleAddTest, TheAnswerScriptHoldsAnyTitleAsALiteral) {
    Add(0, Fields({{"Title", "a\"b\\c</script><!--"}}));
    // Looked up by Follow=0, as the topic is the only row so far and its title would be awkward to
    // quote in SQL.
    const std::string id = Value("SELECT SeqId FROM ZAVIO_STAPLE WHERE Follow=0");
    const std::string body = Add(1, Fields({{"Title", "x\"</script>"}, {"Follow", id}}));
    EXPECT_TRUE(Has(body, "Title:\"x\\\"\\u003C/script>\"")) << body;
    EXPECT_FALSE(Has(body, "x\"</script>"));
    EXPECT_EQ(Value("SELECT Title FROM ZAVIO_STAPLE WHERE Follow=0"), "a\"b\\c</script><!--");
}

// Three creations at growing depth show what each one clears. A topic clears the home page entry,
// a section directly below a topic clears that entry and its parent's pages, and a deeper section
// clears only its parent's pages.
TEST_P(StapleAddTest, CreationClearsThePagesThatShowTheNewRowAndKeepsThePaidSnapshot) {
    Put(1001, 0, "1001");
    Put(1002, 1001, "1001_1002");
    // Refills the home page entry and both page files before a step, so that whatever is missing
    // afterwards was removed by that step alone.
    const auto store = [&] {
        site_.Set("Zavio.Index", platform::Variant("home"));
        site_.site.dir.Write("cache/staple1001/index_1.xml", "x");
        site_.site.dir.Write("cache/staple1002/index_1.xml", "x");
    };
    const auto kept = [&](int id) {
        return platform::fs::Exists(Root() + "/cache/staple" + std::to_string(id) + "/index_1.xml");
    };
    // A marker that is not an array: as long as it reads "untouched", no creation has rebuilt the
    // paid sections' snapshot.
    const platform::Variant misc = platform::Variant("untouched");
    site_.Set("Zavio.MISC", misc);

    store();
    Add(0, Fields({{"Title", "主题"}}));
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());
    EXPECT_TRUE(kept(1001) && kept(1002));

    store();
    Add(1, Fields({{"Title", "一级"}, {"Follow", "1001"}}));
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());
    EXPECT_FALSE(kept(1001));
    EXPECT_TRUE(kept(1002));

    store();
    Add(1, Fields({{"Title", "二级"}, {"Follow", "1002"}}));
    EXPECT_FALSE(Entry("Zavio.Index").IsEmpty());
    EXPECT_TRUE(kept(1001));
    EXPECT_FALSE(kept(1002));
    EXPECT_EQ(shared::ToStr(Entry("Zavio.MISC")), "untouched");

    // The first section with the paid flag replaces the marker with an array. Its second dimension
    // counts the rows from 0, so an upper bound of 0 means one row; column 2 holds the Mark and
    // column 3 the visit address.
    Add(1,
        Fields({{"Title", "收费"}, {"Follow", "1002"}, {"IsMISC", "1"}, {"MISC_Visit", "/pay/"}}));
    const platform::Variant snapshot = Entry("Zavio.MISC");
    ASSERT_TRUE(snapshot.IsArray());
    const platform::Array& rows = snapshot.AsArray();
    ASSERT_EQ(rows.UBound(2), 0);
    const std::string id = Value("SELECT SeqId FROM ZAVIO_STAPLE WHERE Title='收费'");
    EXPECT_EQ(shared::ToStr(rows(2, 0)), "1001_1002_" + id);
    EXPECT_EQ(shared::ToStr(rows(3, 0)), "/pay/");
}

// If looking up the title and inserting the row were not one step, several threads could find it
// free and each store it. Exactly one of the 8 requests may succeed, and the other 7 must get the
// ordinary refusal, not some other failure.
TEST_P(StapleAddTest, TwoCreationsOfOneTitleAtOnceLeaveOneRow) {
    constexpr int kThreads = 8;
    std::atomic<int> made{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            const std::string body = Add(0, Fields({{"Title", "同名"}}));
            if (Has(body, Hint("主题新建成功"))) ++made;
            if (Has(body, Warning("主题名称已被占用"))) ++taken;
        });
    }
    // The threads write to the counters by reference, so all of them have to finish before the
    // totals are read.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(taken.load(), kThreads - 1);
    EXPECT_EQ(Count("ZAVIO_STAPLE", "Title='同名'"), 1);
    // The Mark contains the row's own id; this makes sure that no row was left behind with the
    // path still blank.
    EXPECT_EQ(Count("ZAVIO_STAPLE", "Mark=''"), 0);
}

// Removes the row with the highest id, the case in which numbering by "largest id plus one" would
// hand the same number out again. The next row must get an id above the removed one.
TEST_P(StapleAddTest, IdsOfRemovedRowsAreNeverGivenAgain) {
    Add(0, Fields({{"Title", "一"}}));
    Add(0, Fields({{"Title", "二"}}));
    const int last = std::stoi(Value("SELECT SeqId FROM ZAVIO_STAPLE WHERE Title='二'"));
    EXPECT_EQ(Action("remove", "SeqId=" + std::to_string(last)), "OK");
    Add(0, Fields({{"Title", "三"}}));
    EXPECT_GT(std::stoi(Value("SELECT SeqId FROM ZAVIO_STAPLE WHERE Title='三'")), last);
}

// Tests written with TEST_P run only through an instantiation; this one runs each of them once per
// engine and has the namer label the runs.
INSTANTIATE_TEST_SUITE_P(Engines, StapleAddTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin

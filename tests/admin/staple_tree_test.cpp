// The tree actions on both engines: hiding and restoring, moving with the Marks of the sections
// and contents below, the refused moves, removal with its files and stored pages, custom order,
// the rights, and each action's writes undone when one of its statements fails.
#include <gtest/gtest.h>

#include "staple_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"

namespace zv::admin {
namespace {

using testing::PowerWithout;

// Topics 1 and 2; 5 under 1, 8 under 5, 9 under 8; a content in each of 1, 5, 8 and 9.
class StapleTreeTest : public testing::StapleSite {
protected:
    // A skip raised in the base SetUp returns only from that call, so it is asked for again here;
    // without the check the rows would be inserted on a site that was never prepared.
    void SetUp() override {
        StapleSite::SetUp();
        if (IsSkipped()) return;
        // A Mark is the path of ids from the topic down to the row, joined by underscores: 9 lies
        // under 8, 5 and 1, so it carries 1_5_8_9. A content carries the Mark of its section. Put
        // makes the titles s1, s2, s5 and so on, and the name clash below counts on that.
        Put(1, 0, "1");
        Put(2, 0, "2");
        Put(5, 1, "1_5");
        Put(8, 5, "1_5_8");
        Put(9, 8, "1_5_8_9");
        PutContent(100, 5, "1_5");
        PutContent(101, 8, "1_5_8");
        PutContent(102, 9, "1_5_8_9");
        PutContent(103, 1, "1");
    }
    const std::map<int, std::string> tree_{
        {1, "1"}, {2, "2"}, {5, "1_5"}, {8, "1_5_8"}, {9, "1_5_8_9"}};
    const std::map<int, std::string> contents_{
        {100, "1_5"}, {101, "1_5_8"}, {102, "1_5_8_9"}, {103, "1"}};

    // Whole tables are compared, so a test that puts in rows of its own takes them out first.
    // Follow is read separately because a parent changed without its Mark would not show in the
    // maps. Hidden, Serial and StapleSort are not looked at here.
    void ExpectUnchanged() {
        EXPECT_EQ(Marks("ZAVIO_STAPLE"), tree_);
        EXPECT_EQ(Marks("ZAVIO_CONTENT"), contents_);
        EXPECT_EQ(Column(5, "Follow"), "1");
        EXPECT_EQ(Column(8, "Follow"), "5");
    }
    bool Stored(const std::string& path) { return platform::fs::Exists(Root() + "/" + path); }

    // A trigger that makes every statement of the event ("DELETE", "UPDATE OF Serial") on the table
    // fail.
    void FailOn(const std::string& event, const std::string& table) {
        // The trigger fires per row on both engines, so the statement must reach at least one row
        // to fail. On SQLite, ABORT undoes only the failed statement and leaves the transaction
        // open, so earlier writes vanish only if the action rolls them back. The fixed name allows
        // one such trigger in a test.
        if (GetParam() == platform::db::Engine::kSqlite) {
            Sql("CREATE TRIGGER zv_fail BEFORE " + event + " ON " + table +
                " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        } else {
            Sql("CREATE FUNCTION zv_fail() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; "
                "END $$ LANGUAGE plpgsql");
            Sql("CREATE TRIGGER zv_fail BEFORE " + event + " ON " + table +
                " FOR EACH ROW EXECUTE FUNCTION zv_fail()");
        }
    }
    // A missing error is a non-fatal failure, so the caller still goes on to check what the action
    // left in the tables.
    void ExpectFails(const std::string& handle, const std::string& fields) {
        try {
            Action(handle, fields);
            ADD_FAILURE() << handle << ": no error";
        } catch (const platform::ComError&) {
        }
    }
};

TEST_P(StapleTreeTest, HideAndRestoreChangeOnlyTheListedSections) {
    struct Case {
        std::string fields;
        std::string reply;
        std::string hidden;  // Hidden of 5, 8 and 9 afterwards
    };
    // The cases run in order on the same rows, so each builds on the one before. The first hides 5
    // and 9 but not 8 between them, giving 101: hiding does not spread to the sections below. The
    // second restores 9 and passes over 777, giving 100.
    const Case cases[] = {
        {"SeqId=5,9&Type=0", "OK", "101"},
        {"SeqId=9,777&Type=1", "OK", "100"},
        // Type is a number: one that is not reads 0, so it hides.
        {"SeqId=5&Type=abc", "OK", "100"},
        {"SeqId=5&Type=1", "OK", "000"},
        {"SeqId=&Type=0", "请指定您要隐藏的栏目", "000"},
        {"SeqId=&Type=1", "请指定您要恢复的栏目", "000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Action("change", c.fields), c.reply) << c.fields;
        EXPECT_EQ(Column(5, "Hidden") + Column(8, "Hidden") + Column(9, "Hidden"), c.hidden)
            << c.fields;
    }
}

TEST_P(StapleTreeTest, AMovedSubtreeAndItsContentsTakeTheNewMarks) {
    site_.Set("Zavio.Index", platform::Variant("home"));
    // One stored page for the topic the section leaves and one for the topic it goes to; the move
    // has to clear both.
    site_.site.dir.Write("cache/staple1/index_1.xml", "x");
    site_.site.dir.Write("cache/staple2/index_1.xml", "x");
    EXPECT_EQ(Action("move", "Source=5&Target=2"), "OK");
    EXPECT_EQ(
        Marks("ZAVIO_STAPLE"),
        (std::map<int, std::string>{{1, "1"}, {2, "2"}, {5, "2_5"}, {8, "2_5_8"}, {9, "2_5_8_9"}}));
    EXPECT_EQ(
        Marks("ZAVIO_CONTENT"),
        (std::map<int, std::string>{{100, "2_5"}, {101, "2_5_8"}, {102, "2_5_8_9"}, {103, "1"}}));
    EXPECT_EQ(Column(5, "Follow"), "2");
    EXPECT_FALSE(Stored("cache/staple1/index_1.xml"));
    EXPECT_FALSE(Stored("cache/staple2/index_1.xml"));
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());

    // To the top: the section becomes a topic, and what lies below it follows.
    EXPECT_EQ(Action("move", "Source=8&Target=x"), "OK");
    // The target x means no parent, so Follow is 0 and the Mark starts over at the section's own
    // id: 2_5_8 loses 2_5_ and becomes 8, and 9 turns from 2_5_8_9 into 8_9.
    EXPECT_EQ(Column(8, "Follow"), "0");
    EXPECT_EQ(Column(8, "Mark"), "8");
    EXPECT_EQ(Column(9, "Mark"), "8_9");
    EXPECT_EQ(Marks("ZAVIO_CONTENT").at(102), "8_9");
}

TEST_P(StapleTreeTest, ADeepSubtreeSettlesAtEveryLevel) {
    // 9 gets five levels below it: 20 to 24.
    std::string mark = "1_5_8_9";
    // parent takes the old value of id before id goes up, so 20 goes under 9, 21 under 20, and 24
    // under 23.
    for (int id = 20, parent = 9; id <= 24; parent = id++) {
        mark += "_" + std::to_string(id);
        Put(id, parent, mark);
        PutContent(200 + id, id, mark);
    }
    EXPECT_EQ(Action("move", "Source=5&Target=2"), "OK");
    const std::map<int, std::string> marks = Marks("ZAVIO_STAPLE");
    EXPECT_EQ(marks.at(24), "2_5_8_9_20_21_22_23_24");
    for (int id = 20; id <= 24; ++id) {
        const int parent = std::stoi(Column(id, "Follow"));
        EXPECT_EQ(marks.at(id), marks.at(parent) + "_" + std::to_string(id)) << id;
        EXPECT_EQ(Marks("ZAVIO_CONTENT").at(200 + id), marks.at(id)) << id;
    }
}

TEST_P(StapleTreeTest, AMoveThatWouldBreakTheTreeChangesNothing) {
    Put(3, 2, "2_3", "s5");  // a sibling of the name of 5 under 2
    struct Case {
        std::string fields;
        std::string reply;
    };
    // 9 lies below 5, so the second case would close a loop. In the third, 9 under 8 alone would
    // do, but 1 is above 8, and one bad source refuses the whole list. Only a small x means the
    // top: a capital X is looked up and not found.
    const Case cases[] = {
        {"Source=5&Target=5", "不能将栏目移动到它自己或它的下级栏目之下"},
        {"Source=5&Target=9", "不能将栏目移动到它自己或它的下级栏目之下"},
        {"Source=9,1&Target=8", "不能将栏目移动到它自己或它的下级栏目之下"},
        {"Source=5&Target=777", "找不到您要移动到的目标栏目"},
        {"Source=5&Target=", "找不到您要移动到的目标栏目"},
        {"Source=5&Target=X", "找不到您要移动到的目标栏目"},
        // The second source's title is taken under the target: the first stays where it was too.
        {"Source=9,5&Target=2", "目标位置已有同名的栏目：s5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Action("move", c.fields), c.reply) << c.fields;
        EXPECT_EQ(Column(9, "Follow"), "8") << c.fields;
        // Row 3 is taken out because ExpectUnchanged knows only the five rows of SetUp, and put
        // back so that the last case meets the name clash.
        Sql("DELETE FROM ZAVIO_STAPLE WHERE SeqId=3");
        ExpectUnchanged();
        Put(3, 2, "2_3", "s5");
    }
    // Sources that name nothing are passed over; an empty list moves nothing.
    EXPECT_EQ(Action("move", "Source=777&Target=2"), "OK");
    EXPECT_EQ(Action("move", "Source=&Target=x"), "OK");
    Sql("DELETE FROM ZAVIO_STAPLE WHERE SeqId=3");
    ExpectUnchanged();
}

TEST_P(StapleTreeTest, AMoveReloadsThePaidSections) {
    Sql("UPDATE ZAVIO_STAPLE SET IsMISC=1 WHERE SeqId=8");
    EXPECT_EQ(Action("move", "Source=5&Target=2"), "OK");
    const platform::Variant misc = Entry("Zavio.MISC");
    ASSERT_TRUE(misc.IsArray());
    // The first index picks the field, the second the row. Field 2 is the Mark, already the one
    // after the move, so the array cannot be filled before the new Marks are written.
    EXPECT_EQ(shared::ToStr(misc.AsArray()(2, 0)), "2_5_8");
}

TEST_P(StapleTreeTest, RemovalTakesTheSubtreeItsContentsPicturesAndStoredPages) {
    // This row names its extension in capitals, while the other pictures are named in no row; both
    // kinds have to go.
    Sql("UPDATE ZAVIO_STAPLE SET Icon='GIF' WHERE SeqId=1");
    Sql("UPDATE ZAVIO_STAPLE SET IsMISC=1 WHERE SeqId=9");
    site_.site.dir.Write("images/icon1.GIF", "x");
    site_.site.dir.Write("images/logo1.png", "x");
    site_.site.dir.Write("images/icon5.jpg", "x");
    site_.site.dir.Write("images/logo9.gif", "x");
    site_.site.dir.Write("images/icon2.png", "x");
    site_.site.dir.Write("cache/staple5/index_1.xml", "x");
    site_.site.dir.Write("cache/staple2/index_1.xml", "x");
    site_.site.dir.Write("cache/staple8/19700101/content_101_1.xml", "x");
    site_.Set("Zavio.Staple.9.1", platform::Variant("page"));
    site_.Set("Zavio.Content.102.1", platform::Variant("page"));
    site_.Set("Zavio.Index", platform::Variant("home"));

    EXPECT_EQ(Action("remove", "SeqId=1"), "OK");
    EXPECT_EQ(Marks("ZAVIO_STAPLE"), (std::map<int, std::string>{{2, "2"}}));
    EXPECT_TRUE(Marks("ZAVIO_CONTENT").empty());
    for (const char* gone :
         {"images/icon1.GIF", "images/logo1.png", "images/icon5.jpg", "images/logo9.gif",
          "cache/staple5/index_1.xml", "cache/staple8/19700101/content_101_1.xml"}) {
        EXPECT_FALSE(Stored(gone)) << gone;
    }
    EXPECT_TRUE(Stored("images/icon2.png"));
    EXPECT_TRUE(Stored("cache/staple2/index_1.xml"));
    EXPECT_TRUE(Entry("Zavio.Staple.9.1").IsEmpty());
    EXPECT_TRUE(Entry("Zavio.Content.102.1").IsEmpty());
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());
    // No paid section is left: an array of no rows.
    const platform::Variant misc = Entry("Zavio.MISC");
    ASSERT_TRUE(misc.IsArray());
    EXPECT_EQ(misc.AsArray().UBound(2), -1);
}

TEST_P(StapleTreeTest, RemovingWhatIsNotThereChangesNothing) {
    EXPECT_EQ(Action("remove", "SeqId=777"), "OK");
    EXPECT_EQ(Action("remove", "SeqId=8,9"), "OK");  // 9 went with 8
    EXPECT_EQ(Action("remove", "SeqId="), "请指定您要删除的栏目");
    EXPECT_EQ(Marks("ZAVIO_STAPLE").size(), 3U);
    EXPECT_EQ(Marks("ZAVIO_CONTENT").size(), 2U);
}

TEST_P(StapleTreeTest, CustomOrderNumbersTheListedChildren) {
    Put(7, 2, "2_7");
    Put(3, 2, "2_3");
    site_.site.dir.Write("cache/staple2/index_1.xml", "x");
    site_.Set("Zavio.Index", platform::Variant("home"));
    // 5 is not a child of 2: it changes nothing but takes its place in the order.
    EXPECT_EQ(Action("sort", "SeqId=2&List=7,5,3"), "OK");
    // Places count from 0: 7 gets 0 and 3 gets 2. 5 uses up place 1 but keeps its 0, so the three
    // read 002.
    EXPECT_EQ(Column(7, "Serial") + Column(5, "Serial") + Column(3, "Serial"), "002");
    EXPECT_EQ(Column(2, "StapleSort"), "3");
    EXPECT_FALSE(Stored("cache/staple2/index_1.xml"));
    // The home page lists a topic's children in its order.
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());

    // Set to 0 first, so the 3 below can only come from the action: an empty list still switches
    // the section to custom order.
    Sql("UPDATE ZAVIO_STAPLE SET StapleSort=0 WHERE SeqId=5");
    EXPECT_EQ(Action("sort", "SeqId=5&List="), "OK");
    EXPECT_EQ(Column(5, "StapleSort"), "3");

    site_.Set("Zavio.Index", platform::Variant("home"));
    // SeqId 0 is the top level, where the listed rows are topics: 2 gets 0 and 1 gets 1.
    EXPECT_EQ(Action("sort", "SeqId=0&List=2,1"), "OK");
    EXPECT_EQ(Column(2, "Serial") + Column(1, "Serial"), "01");
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());
}

TEST_P(StapleTreeTest, AnActionWithoutItsRightChangesNothing) {
    struct Case {
        std::string handle;
        std::string fields;
        std::string_view right;
        std::string reply;
    };
    const Case cases[] = {
        {"change", "SeqId=5&Type=0", "ModifyStaple", "您没有编辑栏目/主题的权限"},
        {"move", "Source=5&Target=2", "ModifyStaple", "您没有编辑栏目/主题的权限"},
        {"sort", "SeqId=1&List=5", "ModifyStaple", "您没有编辑栏目/主题的权限"},
        {"remove", "SeqId=1", "DeleteStaple", "您没有删除主题/栏目的权限"},
        {"remove", "SeqId=", "DeleteStaple", "您没有删除主题/栏目的权限"},
    };
    // The right is asked for before the fields are looked at: the removal with an empty SeqId gets
    // the answer about rights, not the one about a missing section.
    for (const Case& c : cases) {
        EXPECT_EQ(Action(c.handle, c.fields, PowerWithout({c.right})), c.reply) << c.handle;
        ExpectUnchanged();
        EXPECT_EQ(Column(5, "Hidden") + Column(1, "StapleSort"), "00");
    }
}

TEST_P(StapleTreeTest, AFailedStatementUndoesTheWholeMove) {
    // Contents 100 to 102 lie in the moved subtree, so the update reaches rows and fires the
    // trigger. No section may keep a new Mark or parent, whichever table is written first.
    FailOn("UPDATE", "ZAVIO_CONTENT");
    ExpectFails("move", "Source=5&Target=2");
    ExpectUnchanged();
}

TEST_P(StapleTreeTest, AFailedStatementUndoesTheWholeRemovalAndKeepsItsFiles) {
    site_.site.dir.Write("images/icon5.jpg", "x");
    FailOn("DELETE", "ZAVIO_STAPLE");
    ExpectFails("remove", "SeqId=1");
    ExpectUnchanged();
    // A deleted file does not come back with the rows, so pictures may go only once the statements
    // have succeeded.
    EXPECT_TRUE(Stored("images/icon5.jpg"));
}

TEST_P(StapleTreeTest, AFailedStatementUndoesTheWholeOrder) {
    // The numbers are written, then the parent's order fails.
    FailOn("UPDATE OF StapleSort", "ZAVIO_STAPLE");
    // The trigger names the StapleSort column, so a statement that writes only Serial passes and
    // the failure comes later in the same action.
    ExpectFails("sort", "SeqId=1&List=5");
    EXPECT_EQ(Column(5, "Serial") + Column(1, "StapleSort"), "00");
}

INSTANTIATE_TEST_SUITE_P(Engines, StapleTreeTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin

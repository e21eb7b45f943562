// The shared SQL helpers: quote doubling, the SELECT builder of each dialect, first values,
// existence tests and section rows, on both engines.
#include <gtest/gtest.h>

#include "kernel_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/sql.hpp"

namespace zv::shared {
namespace {

using platform::Variant;
namespace db = platform::db;

// Checks the SQL text helpers on their own, then the helpers that run statements against a real
// database of each engine. The helpers take no kernel or dialect as arguments but read shared host
// and kernel state, so a test has to fill that state before its calls and release it afterwards.
// The database fixture does this in a fixed order: prepare the site, start a page, take its host,
// set its kernel, then copy the dialect code.
TEST(Sql, QuoteSqlDoublesEveryQuote) {
    EXPECT_EQ(QuoteSQL("it's"), "it''s");
    EXPECT_EQ(QuoteSQL("''"), "''''");
    EXPECT_EQ(QuoteSQL("a\\'b"), "a\\''b");
    EXPECT_EQ(QuoteSQL(""), "");
}

TEST(Sql, BuildSelectInEachDialect) {
    struct Case {
        int16_t dialect;
        const char* where;
        const char* group;
        const char* order;
        const char* expected;
    };
    // Codes 0 and 1 limit with TOP, 2 with ROWNUM and 3 with LIMIT, while 4 and -1 give an empty
    // statement. The ORDER BY of dialect 2 sits in the inner query because ROWNUM is assigned
    // before sorting at its own level, so a flat query would sort ten arbitrary rows.
    const Case cases[] = {
        {0, "", "", "", "SELECT TOP 10 a FROM t"},
        {1, "x=1", "g", "y", "SELECT TOP 10 a FROM t WHERE x=1 GROUP BY g ORDER BY y"},
        {2, "x=1", "", "y",
         "SELECT a FROM (SELECT a FROM t WHERE x=1 ORDER BY y) WHERE ROWNUM<=10"},
        {3, "", "", "y DESC", "SELECT a FROM t ORDER BY y DESC LIMIT 10"},
        // A placeholder's name inside a value stays text.
        {3, "Title='$(Order)$(Count)'", "$(Where)", "y",
         "SELECT a FROM t WHERE Title='$(Order)$(Count)' GROUP BY $(Where) ORDER BY y LIMIT 10"},
        {4, "x=1", "", "", ""},
        {-1, "", "", "", ""},
    };
    for (const auto& c : cases) {
        // BuildSelect reads the dialect from this shared field, so it has to be set before each
        // call.
        KernelEnv().data_type = c.dialect;
        EXPECT_EQ(BuildSelect(10, "a", "t", c.where, c.group, c.order), c.expected) << c.dialect;
    }
    KernelEnv().data_type = 3;
    EXPECT_EQ(BuildSelect(1, "*", "ZAVIO_STAPLE", "SeqId=5", "", ""),
              "SELECT * FROM ZAVIO_STAPLE WHERE SeqId=5 LIMIT 1");
    ReleaseKernel();
}

TEST(Sql, MemberLevelNames) {
    // A name belongs to one exact level, not to a range: 5 lies between 0 and 9 and still gives an
    // empty name.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "所有用户"},    {9, "屏蔽用户"},     {99, "删除用户"}, {999, "访问用户"},
        {9999, "注册用户"}, {99999, "VIP 用户"}, {5, ""},          {-1, ""}};
    for (const auto& [level, name] : cases) EXPECT_EQ(GetUserGroupName(level), name) << level;
}

TEST(Sql, NoKernelIsAnError) {
    // Dropping the kernel first keeps the result independent of whatever test ran before in the
    // same process.
    ReleaseKernel();
    EXPECT_THROW(ExecuteSQL("SELECT 1"), platform::ComError);
}

class SqlDbTest : public ::testing::TestWithParam<db::Engine> {
protected:
    // The classes must be registered before StartPage asks for the runtime by its class name.
    static void SetUpTestSuite() { runtime::RegisterClasses(); }
    void SetUp() override {
        // A skip returns from SetUp at once, but TearDown still runs, so both releases also happen
        // when nothing was taken.
        ZV_SKIP_UNLESS_AVAILABLE(site_.db);
        site_.Prepare();
        page_ = site_.StartPage();
        // As a component's OnStartPage and Kernel property do in each deliverable.
        TakeHost(*page_->context);
        SetKernel(page_->kernel);
        // GetDataType reads the setting that Prepare placed, so the kernel state ends up with
        // dialect 3.
        KernelEnv().data_type = GetDataType();
    }
    void TearDown() override {
        ReleaseKernel();
        ReleaseHost();
    }
    // Declared before page_ and so destroyed after it: the page ends its context while the site is
    // still there.
    testing::KernelSite site_{GetParam()};
    std::unique_ptr<testing::KernelSite::Page> page_;
};

TEST_P(SqlDbTest, DialectCodeComesFromTheApplication) {
    EXPECT_EQ(GetDataType(), 3);
    // The setting is read again on each call, and text that is no number counts as 0, as does an
    // empty value.
    site_.Set("Zavio.DataType", Variant("abc"));
    EXPECT_EQ(GetDataType(), 0);
    site_.Set("Zavio.DataType", Variant());
    EXPECT_EQ(GetDataType(), 0);
}

TEST_P(SqlDbTest, FirstValuesAndExistence) {
    ExecuteSQL("INSERT INTO ZAVIO_ADS (Title, Content) VALUES ('" + QuoteSQL("it's") + "', NULL)");
    EXPECT_EQ(GetFirstValue("SELECT Title FROM ZAVIO_ADS"), "it's");
    EXPECT_EQ(GetFirstValue("SELECT Content FROM ZAVIO_ADS"), "");              // null
    EXPECT_EQ(GetFirstValue("SELECT Title FROM ZAVIO_ADS WHERE SeqId=0"), "");  // no row
    // A sum of 0 rather than null shows that the new database already holds a user row.
    EXPECT_EQ(GetFirstValue("SELECT SUM(VisitCount) FROM ZAVIO_USER"), "0");
    EXPECT_EQ(GetFirstValue("SELECT SUM(Look) FROM ZAVIO_ADS WHERE SeqId=0"),
              "");  // SUM of nothing is null
    EXPECT_TRUE(RecordExists("SELECT * FROM ZAVIO_ADS WHERE Title='it''s'"));
    EXPECT_FALSE(RecordExists("SELECT * FROM ZAVIO_ADS WHERE Title='its'"));
    // A failing statement raises an error; the empty result is kept for null and for no row.
    EXPECT_THROW(GetFirstValue("SELECT Nothing FROM ZAVIO_ADS"), platform::ComError);
    // One insert, five first values and two existence tests make 8; the statement that failed is
    // not counted.
    EXPECT_EQ(Kernel().Count(), 8);
}

TEST_P(SqlDbTest, GetStapleByIdOrByTitle) {
    ExecuteSQL("INSERT INTO ZAVIO_STAPLE (Title, Follow, Mark) VALUES ('图片', 0, '1')");
    ExecuteSQL("INSERT INTO ZAVIO_STAPLE (Title, Follow, Mark) VALUES ('O''Brien ガ', 7, '1_2')");
    const std::string id = GetFirstValue("SELECT SeqId FROM ZAVIO_STAPLE WHERE Follow=7");
    // With 0 as the last argument the first is a SeqId. The parent passed is 0 although the row
    // has Follow 7, so the parent plays no part here.
    auto by_id = GetStaple(Variant(id), 0, 0);
    EXPECT_EQ(by_id->Item("Title"), Variant("O'Brien ガ"));
    EXPECT_EQ(by_id->Item("Follow"), Variant(7));
    // With 1 as the last argument the first is a title, matched together with the parent. The
    // quote in it has to be doubled on the way into the statement.
    auto by_title = GetStaple(Variant("O'Brien ガ"), 7, 1);
    EXPECT_EQ(by_title->Item("SeqId"), Variant(std::stoi(id)));
    EXPECT_EQ(GetStaple(Variant("O'Brien ガ"), 0, 1)->Item("SeqId"), Variant(0));  // other parent
    auto none = GetStaple(Variant("abc"), 0, 0);  // SeqId=0: no such row, the defaults
    EXPECT_EQ(none->Item("SeqId"), Variant(0));
    EXPECT_EQ(none->Item("Title"), Variant(""));
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlDbTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::shared

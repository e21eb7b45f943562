// IPage: page windows, the page parameter, the statements of the four dialects, and the pages of
// a real table on both engines.
#include <gtest/gtest.h>

#include "kernel_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/table.hpp"

namespace zv::runtime {
namespace {

using platform::Variant;
namespace db = platform::db;

// Checks paging from three sides: the arithmetic of ComputePageWindow, the SQL text that IPage
// builds for each data type, and real pages read from a table. The table tests run once per engine
// and share one path: a host page is started with a query string, Pager() sets up an IPage, Exec
// counts the rows and returns a recordset, and Looks() walks it. The host page has to be started
// first, because the wanted page number comes from its request. Totals and page number are read
// from the IPage after Exec.
TEST(PageWindow, SizesOffsetsAndTheLastPartialPage) {
    struct Case {
        int32_t rows;
        int16_t size;
        int32_t asked;
        PageWindow expected;
    };
    // Expected values are total pages, page shown, rows on it and rows skipped. 25 rows by 10 make
    // 3 pages; page 3 skips (3-1)*10 = 20 rows and holds the remaining 5. Asking for page 7 gives
    // that same last page.
    const Case cases[] = {
        {25, 10, 1, {3, 1, 10, 0}},
        {25, 10, 2, {3, 2, 10, 10}},
        {25, 10, 3, {3, 3, 5, 20}},
        {25, 10, 7, {3, 3, 5, 20}},
        {20, 10, 2, {2, 2, 10, 10}},
        {5, 10, 1, {1, 1, 5, 0}},
        {1, 20, 1, {1, 1, 1, 0}},
        {100000, 20, 5000, {5000, 5000, 20, 99980}},
        // A page number far beyond the end neither overflows nor fails: the last page.
        {100000, 20, 2147483647, {5000, 5000, 20, 99980}},
    };
    for (const auto& c : cases) {
        const PageWindow w = ComputePageWindow(c.rows, c.size, c.asked);
        EXPECT_EQ(w.total_page, c.expected.total_page) << c.rows << "/" << c.size << "/" << c.asked;
        EXPECT_EQ(w.page_num, c.expected.page_num) << c.rows << "/" << c.size << "/" << c.asked;
        EXPECT_EQ(w.size, c.expected.size) << c.rows << "/" << c.size << "/" << c.asked;
        EXPECT_EQ(w.offset, c.expected.offset) << c.rows << "/" << c.size << "/" << c.asked;
    }
}

// One IPage goes through the whole test and its setters add up, so each expected text depends on
// the calls above it. Moving or removing a setter changes the later statements too.
TEST(PageStatements, TheFourDialectsAsText) {
    IPage p;
    p.SetIncrement("SeqId");
    p.SetTable("ZAVIO_CONTENT");
    p.SetColumn("SeqId,Title");
    EXPECT_EQ(p.CountStatement(), "SELECT COUNT(SeqId) FROM ZAVIO_CONTENT");
    p.SetDataType(1);
    // With nothing to skip, TOP alone is enough and no subquery is built.
    EXPECT_EQ(p.PageStatement(5, 0), "SELECT TOP 5 SeqId,Title FROM ZAVIO_CONTENT");
    p.SetSort("SeqId");
    // The inner TOP 10 collects the keys of the skipped rows, MAX picks the last of them, and the
    // outer query takes the next 10 keys above it. This works because the rows are sorted by the
    // key itself.
    EXPECT_EQ(p.PageStatement(10, 10),
              "SELECT TOP 10 SeqId,Title FROM ZAVIO_CONTENT WHERE SeqId>(SELECT MAX(SeqId) FROM "
              "(SELECT TOP 10 SeqId "
              "FROM ZAVIO_CONTENT ORDER BY SeqId) X) ORDER BY SeqId");
    p.SetWhere("Hidden=0");
    p.SetSort("SeqId DESC");
    p.SetSortType(true);
    EXPECT_EQ(p.CountStatement(), "SELECT COUNT(SeqId) FROM ZAVIO_CONTENT WHERE Hidden=0");
    // Descending order turns the comparison round: the last skipped key is now the smallest, hence
    // MIN and "<". The condition stands in both queries, so that the skipped rows are counted
    // among the same rows that are shown.
    EXPECT_EQ(p.PageStatement(10, 10),
              "SELECT TOP 10 SeqId,Title FROM ZAVIO_CONTENT WHERE Hidden=0 AND SeqId<(SELECT "
              "MIN(SeqId) FROM (SELECT "
              "TOP 10 SeqId FROM ZAVIO_CONTENT WHERE Hidden=0 ORDER BY SeqId DESC) X) ORDER BY "
              "SeqId DESC");
    p.SetDataType(2);
    // ROWNUM is given out before ORDER BY in the same query, so the sorting is done one level
    // deeper and the rows are numbered outside it. Offset 10 and size 10 become the inclusive
    // range 11 to 20.
    EXPECT_EQ(
        p.PageStatement(10, 10),
        "SELECT SeqId,Title,RowNumber FROM (SELECT SeqId,Title,ROWNUM RowNumber FROM (SELECT "
        "SeqId,Title FROM "
        "ZAVIO_CONTENT  WHERE Hidden=0 ORDER BY SeqId DESC)) WHERE RowNumber BETWEEN 11 AND 20");
    p.SetColumn(
        "*");  // a bare star cannot be followed by RowNumber: the inner rows go through an alias
    EXPECT_EQ(p.PageStatement(5, 20),
              "SELECT * FROM (SELECT X.*,ROWNUM RowNumber FROM (SELECT * FROM ZAVIO_CONTENT  WHERE "
              "Hidden=0 ORDER BY "
              "SeqId DESC) X) WHERE RowNumber BETWEEN 21 AND 25");
    p.SetDataType(3);
    // The sort is already the key, so no tie-breaking column is added to it.
    EXPECT_EQ(p.PageStatement(10, 10),
              "SELECT * FROM ZAVIO_CONTENT WHERE Hidden=0 ORDER BY SeqId DESC LIMIT 10 OFFSET 10");
    p.SetDataType(0);
    EXPECT_EQ(p.ListStatement(), "SELECT * FROM ZAVIO_CONTENT WHERE Hidden=0 ORDER BY SeqId DESC");
    p.SetDataType(4);
    // A data type without a dialect gives an empty statement, not an error.
    EXPECT_EQ(p.PageStatement(10, 0), "");
}

TEST(PageSettings, EmptyWhereAndSortKeepTheStoredOnesAndSizeDefaultsToTen) {
    IPage p;
    // These are the values before a query has run: one page, though no rows. After a query that
    // finds nothing, the page number and the page total are 0 instead.
    EXPECT_EQ(p.PageSize(), 10);
    EXPECT_EQ(p.PageNum(), 1);
    EXPECT_EQ(p.TotalPage(), 1);
    EXPECT_EQ(p.TotalRow(), 0);
    p.SetPageSize(0);
    EXPECT_EQ(p.PageSize(), 10);
    p.SetPageSize(-5);
    EXPECT_EQ(p.PageSize(), 10);
    p.SetPageSize(20);
    EXPECT_EQ(p.PageSize(), 20);
    p.SetTable("T");
    p.SetWhere("a=1");
    // An empty string does not clear the condition, so once set it can be replaced but not removed
    // this way. The sort below follows the same rule.
    p.SetWhere("");
    p.SetSort("b");
    p.SetSort("");
    EXPECT_EQ(p.ListStatement(), "SELECT * FROM T WHERE a=1 ORDER BY b");
}

class PageTest : public ::testing::TestWithParam<db::Engine> {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_.db);
        site_.Prepare();
    }
    // ZAVIO_ADS rows with Look 1..n, inserted in that order.
    void Fill(IRuntime& rt, int n) {
        // Look rises with the order of insertion, so with 10 rows a page the first Look on page n
        // is (n-1)*10+1, which the tests compare against.
        for (int i = 1; i <= n; ++i) {
            rt.Execute("INSERT INTO ZAVIO_ADS (Title, Look) VALUES ('ad" + std::to_string(i) +
                           "'," + std::to_string(i) + ")",
                       nullptr, 129);
        }
    }
    // Builds the pager that the table tests share. SetPageName names the query parameter holding
    // the wanted page, so "?Page=2" asks for the second. Tests that need another size, sort or
    // condition set it afterwards, before Exec.
    static std::unique_ptr<IPage> Pager(int16_t data_type) {
        auto p = std::make_unique<IPage>();
        p->SetPageName("Page");
        p->SetPageSize(10);
        p->SetDataType(data_type);
        p->SetIncrement("SeqId");
        p->SetTable("ZAVIO_ADS");
        p->SetSort("Look");
        return p;
    }
    // The Look values of the rows of a page, at most PageSize.
    static std::vector<int> Looks(IPage& p, const db::RecordsetPtr& rs) {
        std::vector<int> out;
        // Exec may return null when nothing is found, which gives an empty list here. The count is
        // needed beside Eof because the list statement of data type 0 has no limit of its own.
        for (int i = 0; rs && i < p.PageSize() && !rs->Eof(); ++i, rs->MoveNext())
            out.push_back(rs->Field("Look").AsInt32());
        return out;
    }
    testing::KernelSite site_{GetParam()};
};

TEST_P(PageTest, PagesOfTwentyFiveRowsInDialectsZeroAndThree) {
    {
        // The rows are inserted on a page of their own, which is destroyed with this block before
        // the list pages start.
        auto page = site_.StartPage();
        Fill(*page->kernel, 25);
    }
    for (int16_t dialect : {int16_t{0}, int16_t{3}}) {
        for (const auto& [asked, first, count, num] :
             std::vector<std::tuple<std::string, int, int, int>>{
                 {"1", 1, 10, 1}, {"2", 11, 10, 2}, {"3", 21, 5, 3}, {"7", 21, 5, 3}}) {
            auto page = site_.StartPage("/list.asp?Page=" + asked);
            auto p = Pager(dialect);
            auto rs = p->Exec();
            ASSERT_NE(rs, nullptr);
            const std::vector<int> looks = Looks(*p, rs);
            // Asserted, not just expected, because front() on an empty vector is undefined.
            ASSERT_EQ(looks.size(), static_cast<std::size_t>(count))
                << "dialect " << dialect << " page " << asked;
            EXPECT_EQ(looks.front(), first) << "dialect " << dialect << " page " << asked;
            EXPECT_EQ(p->PageNum(), num);
            EXPECT_EQ(p->TotalPage(), 3);
            EXPECT_EQ(p->TotalRow(), 25);
        }
    }
}

// Sorted by a column with ties (as contents by their hits), the pages together hold every row
// once, in the same order on both engines: the ties in key order, descending with SortType.
TEST_P(PageTest, RowsThatTieOnTheSortShowOnExactlyOnePage) {
    constexpr int kRows = 23;
    {
        auto page = site_.StartPage();
        for (int i = 1; i <= kRows; ++i) {
            // Rows 5, 10, 15 and 20 get Look 3 and the other 19 get 0. With 5 rows a page, both
            // groups of ties are involved from the first page on, and the zeros run across all the
            // page borders.
            page->kernel->Execute("INSERT INTO ZAVIO_ADS (Title, Look) VALUES ('ad'," +
                                      std::to_string(i % 5 == 0 ? 3 : 0) + ")",
                                  nullptr, 129);
        }
    }
    for (const bool descending : {true, false}) {
        std::vector<int> expected;  // SeqId 1..23 in the order Look DESC, then the key
        for (int look : {3, 0}) {
            for (int k = 1; k <= kRows; ++k) {
                // Counts the keys down from 23 when descending. The expected list then starts 20,
                // 15, 10, 5, 23, 22; ascending it starts 5, 10, 15, 20, 1, 2.
                const int i = descending ? kRows + 1 - k : k;
                if ((i % 5 == 0 ? 3 : 0) == look) expected.push_back(i);
            }
        }
        std::vector<int> shown;
        // 23 rows by 5 need five pages, the last with 3 rows. A row shown twice or left out at a
        // page border makes the joined list differ from the expected one.
        for (int n = 1; n <= 5; ++n) {
            auto page = site_.StartPage("/list.asp?Page=" + std::to_string(n));
            auto p = Pager(3);
            p->SetPageSize(5);
            p->SetSort("Look DESC");
            // Look stays descending in both rounds; this flag only turns the order of the keys
            // among equal Look values.
            p->SetSortType(descending);
            auto rs = p->Exec();
            for (int i = 0; rs && i < p->PageSize() && !rs->Eof(); ++i, rs->MoveNext()) {
                shown.push_back(rs->Field("SeqId").AsInt32());
            }
        }
        EXPECT_EQ(shown, expected) << (descending ? "descending" : "ascending");
    }
    auto page = site_.StartPage();
    auto p = Pager(3);
    // The sort already names the key, in another letter case, so the statement must not get it a
    // second time.
    p->SetSort("Look DESC, seqid DESC");
    EXPECT_EQ(p->PageStatement(5, 0),
              "SELECT * FROM ZAVIO_ADS ORDER BY Look DESC, seqid DESC LIMIT 5 OFFSET 0");
}

TEST_P(PageTest, BadPageNumbersFromTheRequestGiveTheFirstPage) {
    {
        auto page = site_.StartPage();
        Fill(*page->kernel, 25);
    }
    // Text, zero, a negative, a missing value, numbers beyond 32 bits and a blank all count as no
    // page number and give page 1. This differs from a valid number past the end, such as 7 of 3,
    // which gives the last page.
    for (const char* query :
         {"Page=abc", "Page=0", "Page=-3", "", "Page=99999999999", "Page=1e300", "Page=%20"}) {
        auto page = site_.StartPage(std::string("/list.asp?") + query);
        auto p = Pager(3);
        // Read before Exec, so the request's value is already checked when no totals are known
        // yet.
        EXPECT_EQ(p->PageNum(), 1) << query;
        auto rs = p->Exec();
        EXPECT_EQ(Looks(*p, rs).front(), 1) << query;
    }
}

TEST_P(PageTest, NothingFoundGivesZeroTotals) {
    auto page = site_.StartPage("/list.asp?Page=2");
    auto p = Pager(3);
    // With data type 3 an empty result is a null recordset, so callers must test the pointer
    // before reading rows. The requested page 2 is dropped and the page number becomes 0.
    EXPECT_EQ(p->Exec(), nullptr);
    EXPECT_EQ(p->TotalRow(), 0);
    EXPECT_EQ(p->TotalPage(), 0);
    EXPECT_EQ(p->PageNum(), 0);
    auto zero = Pager(0);
    auto rs = zero->Exec();
    ASSERT_NE(rs, nullptr);  // dialect 0 returns the open, empty recordset
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(zero->TotalRow(), 0);
    EXPECT_EQ(zero->PageNum(), 0);
    auto unknown = Pager(5);
    EXPECT_EQ(unknown->Exec(), nullptr);
    EXPECT_EQ(unknown->TotalPage(), 0);
    EXPECT_EQ(unknown->PageNum(), 0);
}

TEST_P(PageTest, KatakanaInAConditionMatchesTheStoredForm) {
    auto page = site_.StartPage();
    page->kernel->Execute("INSERT INTO ZAVIO_ADS (Title, Look) VALUES ('ゲーム', 1)", nullptr, 129);
    auto p = Pager(3);
    p->SetWhere("Title='ゲーム'");
    auto rs = p->Exec();
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(p->TotalRow(), 1);
    // The recordset shows the text as stored, with the first character written as "Jn4;" and the
    // other two unchanged. The condition has to be converted like the inserted value, or it would
    // match nothing; SetSource below turns the stored form back.
    EXPECT_EQ(rs->Field("Title"), Variant("Jn4;ーム"));
    auto row = page->kernel->Table("ZAVIO_ADS");
    row->SetSource(*rs);
    EXPECT_EQ(row->Item("Title"), Variant("ゲーム"));
}

TEST_P(PageTest, SqlErrorLeavesTheTotalsComputedBeforeIt) {
    {
        auto page = site_.StartPage();
        Fill(*page->kernel, 3);
    }
    auto page = site_.StartPage();
    auto p = Pager(3);
    p->SetSort("NoSuchColumn");
    // The count statement has no ORDER BY, so it succeeds and sets the totals; the unknown column
    // is met only by the page statement after it.
    EXPECT_THROW(p->Exec(), platform::ComError);
    EXPECT_EQ(p->TotalRow(), 3);
    EXPECT_EQ(p->TotalPage(), 1);
}

// Runs each TEST_P of this fixture once for every engine listed, so a new one needs no
// registration of its own.
INSTANTIATE_TEST_SUITE_P(Engines, PageTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::runtime

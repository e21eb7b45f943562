// The page's connection, Execute, Count and the katakana escape, on both engines.
#include <gtest/gtest.h>

#include "kernel_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/database.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/table.hpp"

namespace zv::runtime {
namespace {

using platform::Variant;
namespace db = platform::db;

TEST(KatakanaEscape, TokensAndLetters) {
    struct Case {
        const char* in;
        const char* escaped;
    };
    // The long row fixes the numbering: a letter's place in it is its token number, so ゴ is 0, ガ
    // is 1, ド is 10 and ゼ is 25. Stored rows hold these numbers, so reordering the letters would
    // change what existing text reads as.
    const Case cases[] = {
        {"ガ", "Jn1;"},
        {"ゴガギグゲザジズヅデドポベプビパヴボペブピバヂダゾゼ",
         "Jn0;Jn1;Jn2;Jn3;Jn4;Jn5;Jn6;Jn7;Jn8;Jn9;Jn10;Jn11;Jn12;Jn13;Jn14;Jn15;Jn16;Jn17;Jn18;"
         "Jn19;Jn20;Jn21;Jn22;"
         "Jn23;Jn24;Jn25;"},
        {"カが中文abc", "カが中文abc"},  // unvoiced katakana and hiragana stay
        {"O'Neil ドア", "O'Neil Jn10;ア"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeKatakana(c.in), c.escaped) << c.in;
        EXPECT_EQ(UnescapeKatakana(c.escaped), c.in) << c.escaped;
    }
    // What a user typed as a token comes back as its letter; near-tokens stay as written.
    EXPECT_EQ(UnescapeKatakana("Jn3;"), "グ");
    // Each of these misses the token form in one way: letter case, a leading zero, a number above
    // 25, no semicolon, no digits, or a space inside.
    for (const char* kept : {"jn1;", "JN1;", "Jn01;", "Jn26;", "Jn1", "Jn;", "Jn255;", "J n1;"}) {
        EXPECT_EQ(UnescapeKatakana(kept), kept) << kept;
    }
    // A failed match must not swallow what follows it. The first J is kept and "Jn1;" after it
    // still becomes ガ; "Jn1" without its semicolon is kept and "Jn2;" becomes ギ.
    EXPECT_EQ(UnescapeKatakana("JJn1;Jn1Jn2;"), "JガJn1ギ");
}

class DatabaseTest : public ::testing::TestWithParam<db::Engine> {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }
    void SetUp() override {
        // This check stands before Prepare, so that an engine that is missing here is skipped
        // before its tables are set up.
        ZV_SKIP_UNLESS_AVAILABLE(site_.db);
        site_.Prepare();
    }
    testing::KernelSite site_{GetParam()};
};

TEST_P(DatabaseTest, StatementsAreEscapedAndRowsUnescaped) {
    auto page = site_.StartPage();
    IRuntime& rt = *page->kernel;
    // Execute escapes the text of the whole statement, literals included: ガイド is sent as
    // Jn1;イJn10;, since イ has no token. The same happens to the condition below, which is why it
    // finds the row.
    rt.Execute("INSERT INTO ZAVIO_STAPLE (Title, Follow) VALUES ('ガイド', 0)", nullptr, 129);
    // Stored as the token; a condition written with the letter matches the stored form.
    EXPECT_EQ(site_.Direct("SELECT Title FROM ZAVIO_STAPLE")->Field(0), Variant("Jn1;イJn10;"));
    auto rs = rt.Execute("SELECT Title FROM ZAVIO_STAPLE WHERE Title='ガイド'");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Field("Title"), Variant("Jn1;イJn10;"));  // straight from the recordset: tokens
    // Reading through a table object is the path that turns tokens back into letters.
    auto row = rt.Table("ZAVIO_STAPLE");
    ASSERT_TRUE(row->Exec("*", "Title='ガイド'"));
    EXPECT_EQ(row->Item("Title"), Variant("ガイド"));
}

TEST_P(DatabaseTest, CountGrowsOnlyWithExecutesThatReturned) {
    auto page = site_.StartPage();
    IRuntime& rt = *page->kernel;
    EXPECT_EQ(rt.Count(), 0);
    // Nothing is opened when the page starts; the first Execute does that.
    EXPECT_FALSE(rt.Connect());
    EXPECT_EQ(rt.ActiveConnection(), nullptr);
    rt.Execute("SELECT COUNT(*) FROM ZAVIO_USER");
    rt.Execute("UPDATE ZAVIO_USER SET Nick='x' WHERE UserId=0", nullptr, 129);
    EXPECT_EQ(rt.Count(), 2);
    EXPECT_THROW(rt.Execute("SELECT * FROM ZAVIO_NOTHING"), platform::ComError);
    EXPECT_EQ(rt.Count(), 2);
    // The table object and the pager run their own queries, and neither adds to Count, which is
    // still 2 afterwards.
    rt.Table("ZAVIO_USER")->Exec("*", "UserId=10000000");
    IPage pager;
    pager.SetDataType(3);
    pager.SetIncrement("SeqId");
    pager.SetTable("ZAVIO_USER");
    pager.Exec();
    EXPECT_EQ(rt.Count(), 2);
    // The statement that failed above did not cost the page its connection.
    EXPECT_TRUE(rt.Connect());
}

TEST_P(DatabaseTest, FailedOpenIsTriedAgainWithAFreshConnection) {
    const std::string good = site_.db.ConnectionString();
    site_.Set("Zavio.Connection", Variant(std::string("sqlite:/nonexistent-folder/zavio.db")));
    auto page = site_.StartPage();
    IRuntime& rt = *page->kernel;
    try {
        rt.Execute("SELECT 1");
        FAIL() << "no error on a connection that did not open";
    } catch (const platform::ComError& e) {
        // The caller gets the error of using a closed connection, not the one that opening it
        // raised.
        EXPECT_EQ(e.Number(), db::err::kObjectClosed);
    }
    EXPECT_FALSE(rt.Connect());
    const db::ConnectionPtr first = rt.ActiveConnection();
    ASSERT_NE(first, nullptr);
    EXPECT_THROW(rt.Execute("SELECT 1"), platform::ComError);
    // Holding first keeps the old object alive, so a new one cannot land on the same address and
    // compare equal.
    EXPECT_NE(rt.ActiveConnection(), first);  // a new object for the second try
    EXPECT_EQ(rt.Count(), 0);

    // The setting is read again at the next try, so the same page recovers without a restart.
    site_.Set("Zavio.Connection", Variant(good));
    EXPECT_EQ(rt.Execute("SELECT 1")->Field(0), Variant(1));
    EXPECT_TRUE(rt.Connect());
    const db::ConnectionPtr opened = rt.ActiveConnection();
    rt.Execute("SELECT 2");
    EXPECT_EQ(rt.ActiveConnection(), opened);  // reused once open
    // Ending the page drops the kernel; opened still holds the connection object, so its state can
    // be asked.
    page.reset();
    EXPECT_FALSE(opened->IsOpen());  // closed at the end of the page
}

TEST_P(DatabaseTest, ActiveConnectionReplacesOnlyTheObject) {
    auto page = site_.StartPage();
    IRuntime& rt = *page->kernel;
    // SetActiveConnection leaves the connected flag alone. While it is clear, Execute opens a
    // connection of its own over the object given; once it is set, as for mine below, Execute uses
    // the object as it is, so that one must already be open.
    auto unopened = std::make_shared<db::Connection>();
    rt.SetActiveConnection(unopened);
    rt.Execute("SELECT 1");  // the flag was clear: a newly opened connection takes its place
    EXPECT_NE(rt.ActiveConnection(), unopened);
    auto mine = site_.db.Connect();
    rt.SetActiveConnection(mine);
    rt.Execute("SELECT 1");
    EXPECT_EQ(rt.ActiveConnection(), mine);
    page.reset();
    EXPECT_FALSE(mine->IsOpen());  // the end of the page closes the object it holds
}

TEST_P(DatabaseTest, EachPageStartsClosedWithCountZero) {
    {
        // The inner scope ends the first page before the second starts, so a count or flag kept
        // beyond the page would show up below.
        auto page = site_.StartPage();
        page->kernel->Execute("SELECT 1");
        EXPECT_EQ(page->kernel->Count(), 1);
    }
    auto page = site_.StartPage();
    EXPECT_EQ(page->kernel->Count(), 0);
    EXPECT_FALSE(page->kernel->Connect());
}

// The TEST_P cases above run once for each engine listed here, with the engine's name in the test
// name.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::runtime

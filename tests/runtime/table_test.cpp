// ITable rows over the site's schema on both engines, and the statements of the four dialects.
#include <gtest/gtest.h>

#include "kernel_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/runtime/table.hpp"

namespace zv::runtime {
namespace {

using platform::Variant;
namespace db = platform::db;

// Tests ITable rows against the site's schema: defaults, conversion on writing, loading by Exec or
// from a recordset, and column lookup. SetUp prepares the site and keeps one page open for the
// test, whose kernel makes the row objects. The schema and the data type live in site settings
// that the kernel reads, so a test changes behaviour by replacing a setting, and the change stays
// until it is set again. Rows keep their values between loads unless Clear puts the defaults back.
class TableTest : public ::testing::TestWithParam<db::Engine> {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_.db);
        site_.Prepare();
        page_ = site_.StartPage();
    }
    IRuntime& Kernel() { return *page_->kernel; }
    // The statement that ITable.Exec sent, read from the error of an engine that refuses it.
    std::string RefusedStatement(int data_type, std::string_view where) {
        // The setting stays in place after the call, so a test that goes on to run real statements
        // must set a data type that its engine understands.
        site_.Set("Zavio.DataType", Variant(data_type));
        try {
            Kernel().Table("ZAVIO_USER")->Exec("*", where);
        } catch (const db::DbError& e) {
            return e.Statement();
        }
        // Returned when the engine accepted the statement; it equals none of the expected texts,
        // so the comparison fails visibly.
        return "(ran)";
    }

    testing::KernelSite site_{GetParam()};
    // Declared after site_ and so destroyed before it: the page goes away while its site still
    // exists.
    std::unique_ptr<testing::KernelSite::Page> page_;
};

TEST_P(TableTest, NewRowHoldsTheSchemaDefaultsAndNamesIgnoreCase) {
    auto row = Kernel().Table("zavio_staple");
    EXPECT_EQ(row->Item("SeqId"), Variant(0));
    EXPECT_EQ(row->Item("seqid"), Variant(0));
    EXPECT_EQ(row->Item("Title"), Variant(""));
    EXPECT_EQ(row->Item("MISC_Visit"), Variant(""));
    // An unknown column reads as an empty string and raises no error, so a misspelt name looks
    // just like an empty text column.
    EXPECT_EQ(row->Item("NoSuchColumn"), Variant(""));
    row->SetItem("SEQID", Variant(5));
    EXPECT_EQ(row->Item("SeqId"), Variant(5));
    EXPECT_EQ(Kernel().Table("ZAVIO_COOP")->Item("CoopId"),
              Variant(0));  // a partner not found reads 0
}

TEST_P(TableTest, ItemWritesConvertByTheColumnType) {
    auto row = Kernel().Table("ZAVIO_USER_AGENT");
    struct Case {
        const char* column;
        Variant in;
        Variant out;
    };
    // A number column takes text that is not a number as 0, ignores blanks around a number and
    // reads "2.5" as 2. A text column turns numbers into text and null into "". "Jn1;" stays as
    // written, because SetItem does not decode the stored form as SetSource does.
    const Case cases[] = {
        {"ImageWidth", Variant("abc"), Variant(0)},
        {"ImageWidth", Variant("2.5"), Variant(2)},
        {"ImageWidth", Variant(" 176 "), Variant(176)},
        {"MobileType", Variant(7), Variant("7")},
        {"MobileType", Variant(platform::kDbNull), Variant("")},
        {"MobileFace", Variant("Jn1;"), Variant("Jn1;")},
    };
    for (const auto& c : cases) {
        row->SetItem(c.column, c.in);
        EXPECT_EQ(row->Item(c.column), c.out) << c.column;
    }
    // A column's own value written back, and a long text replaced by a shorter one, in place.
    row->SetItem("MobileType", Variant(std::string(40, 'x')));
    // The argument comes from the very column being written, so the assignment must also hold when
    // source and target are the same text.
    row->SetItem("MobileType", row->Value("mobiletype"));
    EXPECT_EQ(row->Item("MobileType"), Variant(std::string(40, 'x')));
    row->SetItem("MobileType", Variant("y"));
    EXPECT_EQ(row->Item("MobileType"), Variant("y"));
    row->SetItem("Unknown", Variant(1));  // ignored
    // Text that is a number but too large throws; it does not fall back to 0 as "abc" does.
    EXPECT_THROW(row->SetItem("ImageHeight", Variant("99999999999")),
                 platform::ComError);  // beyond 32 bits
}

TEST_P(TableTest, ExecLoadsTheFirstRowAndLeavesTheRowWhenNothingIsFound) {
    Kernel().Execute(
        "INSERT INTO ZAVIO_USER (UserId, Nick, Status, Mobile) VALUES (20000001, 'ガ''s', 9999, "
        "NULL)",
        nullptr, 129);
    auto row = Kernel().Table("ZAVIO_USER");
    ASSERT_TRUE(row->Exec("*", "UserId=20000001"));
    EXPECT_EQ(row->Item("Nick"), Variant("ガ's"));
    EXPECT_EQ(row->Item("Status"), Variant(9999));
    EXPECT_EQ(row->Item("Mobile"), Variant(""));  // null in a text column
    // The INSERT gives no SeqId, so a value other than 0 shows that the key was loaded from the
    // database.
    EXPECT_NE(row->Item("SeqId"), Variant(0));
    row->SetItem("Nick", Variant("kept"));
    // A miss returns false and keeps the old values, so callers must check the result or they
    // would take the previous row for the one they asked for.
    EXPECT_FALSE(row->Exec("*", "UserId=1"));
    EXPECT_EQ(row->Item("Nick"), Variant("kept"));
    EXPECT_TRUE(row->Exec("*", ""));  // no condition: some row
    // An unknown table throws here, whereas TableX answers the same question with an Empty
    // variant.
    EXPECT_THROW(Kernel().Table("ZAVIO_NOTHING"), platform::ComError);
}

TEST_P(TableTest, SourceOfAPartialRowChangesOnlyItsColumnsAndNullsBecomeZeroOrEmpty) {
    auto row = Kernel().Table("ZAVIO_STAPLE");
    row->SetItem("Title", Variant("before"));
    row->SetItem("Hit", Variant(4));
    // Hit and Content are present but null, so they are overwritten with 0 and "". Title is not in
    // the result and keeps "before"; Other has no column in the table and is ignored.
    auto rs = Kernel().Execute("SELECT 12 AS SeqId, NULL AS Hit, NULL AS Content, 'ジ' AS Other");
    row->SetSource(*rs);
    EXPECT_EQ(row->Item("SeqId"), Variant(12));
    EXPECT_EQ(row->Item("Hit"), Variant(0));
    EXPECT_EQ(row->Item("Content"), Variant(""));
    EXPECT_EQ(row->Item("Title"), Variant("before"));
    EXPECT_FALSE(rs->Eof());  // neither moved nor closed
    auto stored = Kernel().Execute("SELECT 'Jn6;x' AS Title");
    row->SetSource(*stored);
    // SetSource decodes the stored form: "Jn6;" becomes the single character ジ.
    EXPECT_EQ(row->Item("Title"), Variant("ジx"));
}

// One row object read from statement after statement: each one's fields go to their own columns
// (other orders, a table whose columns moved), and a replaced schema setting is used at once.
TEST_P(TableTest, ARowReadAgainFollowsEachStatementsFieldsAndAReplacedSchema) {
    auto row = Kernel().Table("ZAVIO_STAPLE");
    auto a = Kernel().Execute("SELECT 1 AS SeqId, 'a' AS Title");
    auto b = Kernel().Execute("SELECT 'b' AS Title, 7 AS Hit, 2 AS SeqId");
    // The second round goes back to the first statement after the second one. Field positions kept
    // from the previous recordset would put values into the wrong columns here. Both recordsets
    // can be read again because SetSource does not move them.
    for (int round = 0; round < 2; ++round) {
        // Without Clear, the Hit of 7 loaded from the second statement would still be there when
        // the first, which has no Hit, is read in the next round.
        row->Clear();
        row->SetSource(*a);
        EXPECT_EQ(row->Item("SeqId"), Variant(1));
        EXPECT_EQ(row->Item("Title"), Variant("a"));
        EXPECT_EQ(row->Item("Hit"), Variant(0));
        row->Clear();
        row->SetSource(*b);
        EXPECT_EQ(row->Item("SeqId"), Variant(2));
        EXPECT_EQ(row->Value("title"), Variant("b"));
        EXPECT_EQ(row->Item("Hit"), Variant(7));
        row->SetItem("Remark", Variant(5));
        row->Clear();
        EXPECT_EQ(row->Item("Remark"), Variant(0));
        EXPECT_EQ(row->Item("Title"), Variant(""));
    }

    Kernel().Execute(
        "INSERT INTO ZAVIO_STAPLE (SeqId, Title, Content, Category, Hit) VALUES (31, 'T', 'C', "
        "4, 9)",
        nullptr, 129);
    // The same text is run before and after the column is dropped, so the statement alone does not
    // decide which field belongs to which column.
    const std::string sql = "SELECT * FROM ZAVIO_STAPLE WHERE SeqId=31";
    row->Clear();
    row->SetSource(*Kernel().Execute(sql));
    EXPECT_EQ(row->Item("Content"), Variant("C"));
    EXPECT_EQ(row->Item("Category"), Variant(4));
    // Every field after Content moves one place to the left.
    Kernel().Execute("ALTER TABLE ZAVIO_STAPLE DROP COLUMN Content", nullptr, 129);
    row->Clear();
    row->SetSource(*Kernel().Execute(sql));
    // Content is no longer in the result, so it keeps the default that Clear gave it. Category and
    // Hit must still read 4 and 9 although their positions have moved.
    EXPECT_EQ(row->Item("Content"), Variant(""));
    EXPECT_EQ(row->Item("Title"), Variant("T"));
    EXPECT_EQ(row->Item("Category"), Variant(4));
    EXPECT_EQ(row->Item("Hit"), Variant(9));

    for (auto& table : site_.schema.tables) {
        if (table.name != "ZAVIO_STAPLE") continue;
        for (auto& column : table.columns)
            if (column.name == "Title") column.default_value = Variant("untitled");
    }
    // Editing the fixture's copy of the schema has no effect until the array built from it is
    // stored in the setting.
    site_.Set("Zavio.Table", Variant(BuildTableArray(site_.schema)));
    // The existing row object takes up the new default at this Clear; it does not have to be
    // created again.
    row->Clear();
    EXPECT_EQ(row->Item("Title"), Variant("untitled"));
    EXPECT_EQ(Kernel().Table("ZAVIO_STAPLE")->Item("Title"), Variant("untitled"));
}

// Column names of every length and kind of byte are found in any ASCII letter case and only so:
// a byte that differs from a letter's other case by the same bit is another name.
TEST_P(TableTest, ColumnsAreFoundInAnyAsciiCaseOnly) {
    const std::string long_name(70, 'q');
    TableDef table;
    table.name = "ZAVIO_NAMES";
    const std::vector<std::string> names = {"A",         "Id",
                                            "SeqId",     "ABCDEFGH",
                                            "ABCDEFGHI", "Column_Name_16xx",
                                            "A@B[C]_^",  "\xC3\xA9t\xC3\xA9",
                                            "中文列",    long_name,
                                            "Hit",       "Content"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        ColumnDef column;
        column.name = names[i];
        column.type = 3;
        // Each column's default is its own 1-based position, so the value read back tells which
        // column a key has found.
        column.default_value = Variant(static_cast<int32_t>(i + 1));
        table.columns.push_back(column);
    }
    site_.schema.tables.push_back(table);
    site_.Set("Zavio.Table", Variant(BuildTableArray(site_.schema)));
    auto row = Kernel().Table("zavio_names");
    struct Case {
        std::string key;
        int32_t column;  // 1-based; 0 for none
    };
    // The keys miss by one byte at the start or end, or by being one byte too short or long.
    // Others differ only by bit 0x20, which separates "A" from "a" but also "@" (0x40) from "`"
    // (0x60) and, in UTF-8, the last byte of É (0x89) from that of é (0xA9). Folding that bit for
    // every byte would wrongly match them.
    const std::vector<Case> cases = {
        {"a", 1},
        {"A", 1},
        {"iD", 2},
        {"seqid", 3},
        {"SEQID", 3},
        {"SeqI", 0},
        {"SeqIdd", 0},
        {"abcdefgh", 4},
        {"abcdefghi", 5},
        {"ABCDEFGHJ", 0},
        {"column_name_16XX", 6},
        {"column_name_16XY", 0},
        {"a@b[c]_^", 7},
        {"a`b[c]_^", 0},  // ` is @ with the letter-case bit
        {"a@b{c]_^", 0},
        {"a@b[c}_^", 0},
        {"a@b[c]\x7F^", 0},
        {"a@b[c]_~", 0},
        {"\xC3\xA9T\xC3\xA9", 8},
        {"\xC3\x89T\xC3\x89", 0},  // no case is folded beyond ASCII
        {"中文列", 9},
        {std::string(70, 'Q'), 10},
        {std::string(69, 'Q'), 0},
        {"", 0},
        {"hIT", 11},
        {"hIS", 0},
        {"Hi", 0},
        {"CONTENT", 12},
        {"CONTENt", 12},
        {"CONTEN", 0},
        {"DONTENT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(row->Item(c.key), c.column == 0 ? Variant("") : Variant(c.column));
        // Writing must find the same column as reading: the value is read back below under the
        // column's exact name. For a key without a column the write is ignored.
        row->SetItem(c.key, Variant(100 + c.column));
        if (c.column != 0) {
            EXPECT_EQ(row->Item(names[static_cast<std::size_t>(c.column - 1)]),
                      Variant(100 + c.column));
        }
        row->Clear();
        EXPECT_EQ(row->Item(c.key), c.column == 0 ? Variant("") : Variant(c.column));
    }
}

TEST_P(TableTest, TableXFindsTheDefinitionsInAnyLetterCase) {
    const Variant defs = Kernel().TableX("zavio_user");
    ASSERT_TRUE(defs.IsArray());
    const platform::Array& columns = defs.AsArray();
    // Asserted because the lines below index into the array.
    ASSERT_GT(columns.Size(), 20u);
    const platform::Array& first = columns(0).AsArray();
    // Each definition is an array of name, type and default, and the name comes back in the letter
    // case of the schema, not of the request.
    EXPECT_EQ(first(0), Variant("SEQID"));
    EXPECT_EQ(first(1), Variant(3));
    EXPECT_EQ(first(2), Variant(0));
    EXPECT_TRUE(Kernel().TableX("ZAVIO_NOTHING").IsEmpty());
}

TEST_P(TableTest, ExecStatementsOfTheOtherDialects) {
    EXPECT_EQ(RefusedStatement(0, "UserId=10000000"),
              "SELECT TOP 1 * FROM ZAVIO_USER WHERE UserId=10000000");
    EXPECT_EQ(RefusedStatement(1, ""), "SELECT TOP 1 * FROM ZAVIO_USER");
    // The row limit is a condition in this dialect: it is joined to an existing one with AND and
    // stands alone after WHERE when there is none.
    EXPECT_EQ(RefusedStatement(2, "UserId=10000000"),
              "SELECT * FROM ZAVIO_USER WHERE UserId=10000000 AND ROWNUM=1");
    EXPECT_EQ(RefusedStatement(2, ""), "SELECT * FROM ZAVIO_USER WHERE ROWNUM=1");
    EXPECT_EQ(RefusedStatement(7, "UserId=1"), "");  // no dialect: the empty statement, refused
    // Puts back a data type that the engines accept, since the calls above left the setting at 7.
    site_.Set("Zavio.DataType", Variant(3));
    EXPECT_TRUE(
        Kernel().Table("ZAVIO_USER")->Exec("*", "UserId=10000000"));  // the guest that init made
}

// A TEST_P runs only through an instantiation like this one; the namer gives the engine's name to
// each run.
INSTANTIATE_TEST_SUITE_P(Engines, TableTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::runtime

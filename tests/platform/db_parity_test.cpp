// The same statement gives the same rows on both engines where they would differ by themselves:
// LIKE without regard to letter case (and = with it, stored extensions included), and text that
// is not UTF-8, which SQLite would keep and PostgreSQL refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_database.hpp"
#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform::db {
namespace {

class DbParityTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(db_);
        conn_ = db_.Connect();
    }
    void Run(const std::string& sql) { conn_->Execute(sql, nullptr, kCmdText | kExecuteNoRecords); }
    int32_t Count(const std::string& where) {
        return conn_->Execute("SELECT COUNT(*) FROM T WHERE " + where)->Field(0).AsInt32();
    }
    std::vector<std::string> Names(const std::string& where) {
        std::vector<std::string> out;
        for (auto rs = conn_->Execute("SELECT Name FROM T WHERE " + where + " ORDER BY Id");
             !rs->Eof(); rs->MoveNext()) {
            out.push_back(rs->Field(0).AsString());
        }
        return out;
    }

    testing::TestDatabase db_{GetParam()};
    ConnectionPtr conn_;
};

TEST_P(DbParityTest, LikeIgnoresLetterCaseAndEqualsDoesNot) {
    Run("CREATE TABLE T (Id INTEGER, Name TEXT, Ext TEXT)");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Nokia N70", "JPG"},   {"NOKIA 6600", "jpg"},           {"nokia 3310", "Jpg"},
        {"Motorola V3", "gif"}, {"摩托罗拉 like 诺基亚", "GIF"}, {"It's a LIKE", "mid"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Run("INSERT INTO T (Id, Name, Ext) VALUES (" + std::to_string(i + 1) + ",'" +
            Replace(rows[i].first, "'", "''") + "','" + rows[i].second + "')");
    }
    struct Case {
        std::string where;
        int32_t count;
    };
    const std::vector<Case> cases = {
        {"Name LIKE '%nokia%'", 3},
        {"Name like 'NOKIA%'", 3},
        {"Name LIKE '_OKIA%'", 3},
        {"Name NOT LIKE '%Nokia%'", 3},
        {"(Name LIKE '%v3%' Or Name Like '%6600')", 2},
        {"Name LIKE '%摩托%'", 1},
        // The word inside a pattern is the pattern, not the operator.
        {"Name LIKE '%like%'", 2},
        {"Name LIKE '%It''s%'", 1},
        {"Name = 'nokia n70'", 0},
        {"Name = 'Nokia N70'", 1},
        // A stored extension: LIKE finds every letter case, = only its own.
        {"Ext LIKE 'jpg'", 3},
        {"Ext = 'jpg'", 1},
        {"Ext IN ('gif','GIF')", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Count(c.where), c.count) << c.where;
    // Text that holds the word is stored and read back as written.
    Run("UPDATE T SET Name='a LIKE b -- like /* like */' WHERE Id=1");
    EXPECT_EQ(Names("Id=1"), std::vector<std::string>{"a LIKE b -- like /* like */"});
}

TEST_P(DbParityTest, TextThatIsNotUtf8IsStoredWithReplacementCharacters) {
    Run("CREATE TABLE T (Id INTEGER, Name TEXT)");
    struct Case {
        std::string typed;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"a\xFF!", "a\xEF\xBF\xBD!"},  // a byte of no character
        {"\xE4\xB8\xAD\xE6\x96",
         "\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBD"},  // 中 and a character cut short
        {"\xD6\xD0\xCE\xC4",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},      // 中文 in code page 936
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"ok \xEF\xBF\xBD", "ok \xEF\xBF\xBD"},                    // U+FFFD itself is text
        {"中文ガ", "中文ガ"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        Run("INSERT INTO T (Id, Name) VALUES (" + id + ",'" + cases[i].typed + "')");
        EXPECT_EQ(Names("Id=" + id), std::vector<std::string>{cases[i].stored}) << i;
        // A condition written with the same bytes finds the row.
        EXPECT_EQ(Count("Name='" + cases[i].typed + "'"), 1) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DbParityTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::platform::db

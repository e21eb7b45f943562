// The database objects on both engines: typed values, field names, execute options, errors,
// quoting and the keyset paging of buffered rows.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_database.hpp"
#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform::db {
namespace {

class DbTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(db_);
        conn_ = db_.Connect();
    }
    void Run(const std::string& sql) { conn_->Execute(sql, nullptr, 129); }
    // A table of n rows: SeqId 1..n, Title "t<i>".
    void MakeRows(int n) {
        Run("CREATE TABLE T (SeqId INTEGER PRIMARY KEY, Title TEXT)");
        for (int i = 1; i <= n; ++i)
            Run("INSERT INTO T (SeqId, Title) VALUES (" + std::to_string(i) + ",'t" +
                std::to_string(i) + "')");
    }

    testing::TestDatabase db_{GetParam()};
    ConnectionPtr conn_;
};

TEST_P(DbTest, ValuesComeBackTypedAndNullStaysNull) {
    auto rs = conn_->Execute("SELECT 7 AS a, 2.5 AS b, '中文ガ' AS c, NULL AS d, 5000000000 AS e");
    ASSERT_TRUE(rs->IsOpen());
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Field(0), Variant(7));
    EXPECT_EQ(rs->Field(1), Variant(2.5));
    EXPECT_EQ(rs->Field(2), Variant("中文ガ"));
    EXPECT_TRUE(rs->Field(3).IsNull());
    EXPECT_EQ(rs->Field(4),
              Variant(5000000000.0));  // beyond 32 bits: a double, as the old layer gave it
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_THROW(rs->MoveNext(), ComError);
}

TEST_P(DbTest, FieldNamesAreFoundInAnyLetterCase) {
    Run("CREATE TABLE ZAVIO_X (SeqId INTEGER, StapleTitle TEXT)");
    Run("INSERT INTO ZAVIO_X (SeqId, StapleTitle) VALUES (1, 'a')");
    auto rs = conn_->Execute("SELECT SeqId, StapleTitle FROM zavio_x");
    for (const char* name : {"SeqId", "seqid", "SEQID"})
        EXPECT_EQ(rs->Field(name), Variant(1)) << name;
    EXPECT_EQ(rs->Field("STAPLETITLE"), Variant("a"));
    try {
        (void)rs->Field("Missing");
        FAIL() << "no error for an unknown field";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Number(), err::kItemNotFound);
    }
}

TEST_P(DbTest, NoRecordsOptionReturnsNothingAndAffectedIsCounted) {
    MakeRows(5);
    Variant affected;
    EXPECT_EQ(conn_->Execute("UPDATE T SET Title='x' WHERE SeqId>2", &affected, 129), nullptr);
    EXPECT_EQ(affected, Variant(3));
    // Without the option a statement without rows gives a closed recordset.
    auto rs = conn_->Execute("DELETE FROM T WHERE SeqId=1", &affected);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(affected, Variant(1));
    EXPECT_FALSE(rs->IsOpen());
    try {
        (void)rs->Eof();
        FAIL() << "no error on a closed recordset";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Number(), err::kObjectClosed);
    }
}

TEST_P(DbTest, SqlErrorIsAComErrorWithTheEngineMessageAndTheConnectionGoesOn) {
    try {
        conn_->Execute("SELECT * FROM NoSuchTable");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.Number(), platform::err::kUnspecified);
        EXPECT_NE(LCase(e.Description()).find("nosuchtable"), std::string::npos) << e.Description();
        EXPECT_EQ(e.Statement(), "SELECT * FROM NoSuchTable");
    }
    EXPECT_THROW(conn_->Execute(""),
                 ComError);  // the empty statement is refused, as the old layer did
    EXPECT_EQ(conn_->Execute("SELECT 1")->Field(0), Variant(1));
}

// A quoting mistake must never become a second statement: text after the first statement is an
// error and nothing of the text runs; a NUL (where both engines would stop reading) likewise.
TEST_P(DbTest, OnlyOneStatementRunsPerExecute) {
    MakeRows(1);
    const struct {
        const char* what;
        std::string sql;
    } refused[] = {
        {"second statement", "INSERT INTO T (SeqId, Title) VALUES (2,'a'); DELETE FROM T"},
        {"second after a comment",
         "INSERT INTO T (SeqId, Title) VALUES (2,'a'); /* x */ DELETE FROM T"},
        {"query then statement", "SELECT * FROM T;DELETE FROM T"},
        {"injected through a quote",
         "INSERT INTO T (SeqId, Title) VALUES (2,'it'); DELETE FROM T; --')"},
        {"nul inside a literal", std::string("INSERT INTO T (SeqId, Title) VALUES (2,'a\0b')", 45)},
        {"nul after the statement", std::string("DELETE FROM T\0", 14)},
    };
    for (const auto& c : refused) {
        EXPECT_THROW(conn_->Execute(c.sql, nullptr, 129), DbError) << c.what;
        EXPECT_EQ(conn_->Execute("SELECT COUNT(*) FROM T")->Field(0), Variant(1)) << c.what;
    }
    // Blanks, semicolons and comments after the one statement are no second statement.
    for (const char* sql : {"UPDATE T SET Title='b';", "UPDATE T SET Title='b' ;; \n",
                            "UPDATE T SET Title='b'; -- done", "UPDATE T SET Title='b' /* done */;",
                            "  ; UPDATE T SET Title='b'"}) {
        Variant affected;
        EXPECT_NO_THROW(conn_->Execute(sql, &affected, 129)) << sql;
        EXPECT_EQ(affected, Variant(1)) << sql;
    }
    // A semicolon inside a literal is text, not the end of a statement.
    Run("INSERT INTO T (SeqId, Title) VALUES (2,'a; DELETE FROM T')");
    EXPECT_EQ(conn_->Execute("SELECT Title FROM T WHERE SeqId=2")->Field(0),
              Variant("a; DELETE FROM T"));
}

TEST_P(DbTest, DoubledQuotesAreTheOnlyEscape) {
    Run("CREATE TABLE T (V TEXT)");
    const std::string tricky = R"(it's a \' back\slash \\ and '' two)";
    std::string quoted;
    for (char c : tricky) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    Run("INSERT INTO T (V) VALUES ('" + quoted + "')");
    EXPECT_EQ(conn_->Execute("SELECT V FROM T")->Field(0), Variant(tricky));
    EXPECT_EQ(conn_->Execute("SELECT COUNT(*) FROM T WHERE V='" + quoted + "'")->Field(0),
              Variant(1));
}

TEST_P(DbTest, KeysetPagingWorksOnTheBufferedRows) {
    MakeRows(25);
    auto rs = std::make_shared<Recordset>();
    rs->Open("SELECT * FROM T ORDER BY SeqId", *conn_, CursorType::kKeyset, LockType::kOptimistic);
    rs->SetPageSize(10);
    EXPECT_EQ(rs->RecordCount(), 25);
    EXPECT_EQ(rs->PageCount(), 3);
    EXPECT_EQ(rs->AbsolutePage(), 1);
    rs->SetAbsolutePage(3);
    EXPECT_EQ(rs->Field("SeqId"), Variant(21));
    EXPECT_EQ(rs->AbsolutePage(), 3);
    rs->Move(4);
    EXPECT_EQ(rs->Field("Title"), Variant("t25"));
    EXPECT_THROW(rs->SetAbsolutePage(4), ComError);
    EXPECT_THROW(rs->SetPageSize(0), ComError);
    rs->SetAbsolutePage(2);
    const Array rows = rs->GetRows();
    EXPECT_EQ(rows.UBound(1), 1);   // fields
    EXPECT_EQ(rows.UBound(2), 14);  // rows 11 to 25
    EXPECT_EQ(rows(0, 0), Variant(11));
    EXPECT_EQ(rows(1, 14), Variant("t25"));
    EXPECT_TRUE(rs->Eof());
}

TEST_P(DbTest, EmptyResultIsAtBothEnds) {
    MakeRows(0);
    auto rs = conn_->Execute("SELECT * FROM T");
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(rs->PageCount(), 0);
    EXPECT_THROW(rs->GetRows(), ComError);
    EXPECT_THROW((void)rs->Field(0), ComError);
}

// The current record's reads at each place a recordset can stand: on a row, before the first,
// after the last, and closed.
TEST_P(DbTest, TheCurrentRecordIsReadOnlyOnARow) {
    MakeRows(2);
    struct Case {
        const char* name;
        std::function<void(Recordset&)> place;
        int32_t error;  // 0: the first row's SeqId is read
    };
    const std::vector<Case> cases = {
        {"first row", [](Recordset&) {}, 0},
        {"back on the first row",
         [](Recordset& r) {
             r.MoveLast();
             r.MoveFirst();
         },
         0},
        {"before the first", [](Recordset& r) { r.MovePrevious(); }, err::kNoCurrentRecord},
        {"after the last", [](Recordset& r) { r.Move(2); }, err::kNoCurrentRecord},
        {"closed", [](Recordset& r) { r.Close(); }, err::kObjectClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = conn_->Execute("SELECT SeqId, Title FROM T ORDER BY SeqId");
        c.place(*rs);
        const auto reads = std::vector<std::function<void()>>{[&] { (void)rs->Field(0); },
                                                              [&] { (void)rs->Field("Title"); },
                                                              [&] { (void)rs->Row(); }};
        if (c.error == 0) {
            EXPECT_EQ(rs->Field(0), Variant(1));
            EXPECT_EQ(rs->Row().size(), 2u);
            continue;
        }
        for (const auto& read : reads) {
            try {
                read();
                ADD_FAILURE() << "no error";
            } catch (const ComError& e) {
                EXPECT_EQ(e.Number(), c.error);
            }
        }
    }
}

// The same text run again (from its kept prepared form on SQLite) sees what changed in between:
// a changed row, a column added to the table "*" stands for, a column dropped again.
TEST_P(DbTest, AStatementRunAgainSeesChangedRowsAndColumns) {
    MakeRows(2);
    const std::string sql = "SELECT * FROM T ORDER BY SeqId";
    auto first = conn_->Execute(sql);
    ASSERT_EQ(first->FieldCount(), 2);
    const ColumnNamesPtr names = first->Columns();

    Run("UPDATE T SET Title='changed' WHERE SeqId=2");
    auto same = conn_->Execute(sql);
    // The kept statement's unchanged columns: the same names object.
    if (GetParam() == Engine::kSqlite) {
        EXPECT_EQ(same->Columns(), names);
    }
    same->MoveNext();
    EXPECT_EQ(same->Field("Title"), Variant("changed"));

    Run("ALTER TABLE T ADD COLUMN Extra INTEGER DEFAULT 5");
    auto grown = conn_->Execute(sql);
    ASSERT_EQ(grown->FieldCount(), 3);
    EXPECT_NE(grown->Columns(), names);
    EXPECT_EQ(UCase(grown->FieldName(2)), "EXTRA");
    EXPECT_EQ(grown->UpperFieldName(2), "EXTRA");
    EXPECT_EQ(grown->Field("Extra"), Variant(5));
    EXPECT_EQ(grown->Row().size(), 3U);

    Run("ALTER TABLE T DROP COLUMN Title");
    auto shrunk = conn_->Execute(sql);
    ASSERT_EQ(shrunk->FieldCount(), 2);
    EXPECT_FALSE(shrunk->HasField("Title"));
    EXPECT_EQ(shrunk->Field(1), Variant(5));
    EXPECT_EQ(first->Field("Title"), Variant("t1"));  // rows read before keep their names
}

// Reads of one connection may share a transaction; nothing of it may get in the way of that
// connection's own changes, of another connection's, or of the next page on the connection.
TEST_P(DbTest, ReadsGetInTheWayOfNoChange) {
    MakeRows(1);
    ConnectionPtr other = db_.Connect();
    const auto title = [&](Connection& c) {
        return c.Execute("SELECT Title FROM T WHERE SeqId=1")->Field(0);
    };

    // A change after reads, when another connection changed the table in between.
    EXPECT_EQ(title(*conn_), Variant("t1"));
    other->Execute("UPDATE T SET Title='other' WHERE SeqId=1", nullptr, 129);
    Variant affected;
    conn_->Execute("UPDATE T SET Title=Title || '+mine' WHERE SeqId=1", &affected, 129);
    EXPECT_EQ(affected, Variant(1));
    EXPECT_EQ(title(*conn_), Variant("other+mine"));
    EXPECT_EQ(title(*other), Variant("other+mine"));

    // The page's own transaction after reads.
    other->Execute("UPDATE T SET Title='again' WHERE SeqId=1", nullptr, 129);
    Run(GetParam() == Engine::kSqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    EXPECT_EQ(title(*conn_), Variant("again"));
    Run("UPDATE T SET Title='in a transaction' WHERE SeqId=1");
    Run("ROLLBACK");
    EXPECT_EQ(title(*conn_), Variant("again"));

    // The next page on the connection sees what was changed meanwhile.
    other->Execute("UPDATE T SET Title='meanwhile' WHERE SeqId=1", nullptr, 129);
    ASSERT_TRUE(conn_->ResetForReuse());
    EXPECT_EQ(title(*conn_), Variant("meanwhile"));
    // Pending reads hold no other connection's change up.
    other->Execute("DELETE FROM T", nullptr, 129);
    ASSERT_TRUE(conn_->ResetForReuse());
    EXPECT_TRUE(conn_->Execute("SELECT * FROM T")->Eof());
}

TEST_P(DbTest, ClosedConnectionRefusesStatements) {
    conn_->Close();
    try {
        conn_->Execute("SELECT 1");
        FAIL() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Number(), err::kObjectClosed);
    }
    conn_->Close();  // closing twice is no error
}

INSTANTIATE_TEST_SUITE_P(Engines, DbTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

TEST(DbOpen, RefusedOpensAreComErrors) {
    testing::TempDir dir;
    Connection c;
    EXPECT_THROW(c.Open("sqlite:" + (dir / "missing.db")), ComError);  // not made unless asked
    EXPECT_FALSE(c.IsOpen());
    EXPECT_THROW(c.Open("odbc:whatever"), ComError);
    EXPECT_THROW(c.Open(""), ComError);
    EXPECT_THROW(c.Open("postgresql://nobody@/none?host=" + dir.path() + "&connect_timeout=2"),
                 ComError);
    c.Open("sqlite:" + (dir / "sub/new.db"), OpenMode::kCreate);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(c.EngineKind(), Engine::kSqlite);
    EXPECT_THROW(c.Open("sqlite:" + (dir / "sub/new.db")), ComError);  // already open
}

TEST(DbOpen, EngineIsChosenByTheConnectionString) {
    EXPECT_EQ(EngineOf("sqlite:data/zavio.db"), Engine::kSqlite);
    EXPECT_EQ(EngineOf("SQLite:/x.db"), Engine::kSqlite);
    EXPECT_EQ(EngineOf("sqlite:"), Engine::kNone);
    EXPECT_EQ(EngineOf("postgresql://u@localhost/db"), Engine::kPostgresql);
    EXPECT_EQ(EngineOf("postgres://u@/db?host=/tmp"), Engine::kPostgresql);
    EXPECT_EQ(EngineOf("Provider=SQLOLEDB;Data Source=x"), Engine::kNone);
}

}  // namespace
}  // namespace zv::platform::db

// The section tree's dialect-dependent statements.
#include "content/staple_sql.hpp"

#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin::staple_sql {

namespace {

// Builds the SQL text that keeps the section tree's Mark paths right and runs none of it. Prefix
// takes the leading characters of a column, BelowCondition compares them with a Mark plus "_", and
// SubtreeCondition adds the row of the Mark itself. ContentMarksStatement limits its update with
// that subtree test and copies what the sections hold by then, so the passes of
// RebuildMarksStatement have to come first.
std::string Prefix(int16_t dialect, std::string_view column, std::size_t length) {
    const std::string n = std::to_string(length);
    if (dialect == 0 || dialect == 1) return "LEFT(" + std::string(column) + "," + n + ")";
    return "SUBSTR(" + std::string(column) + ",1," + n + ")";
}

}  // namespace

std::string Quoted(const platform::Variant& v) {
    return "'" + shared::QuoteSQL(shared::ToStr(v)) + "'";
}
std::string Number(const platform::Variant& v) { return std::to_string(shared::ToLng(v)); }

// Mark 3_7 in dialect 0 gives LEFT(Mark,4)='3_7_', which takes 3_7_12 but not 3_70, because the
// separator is part of the compared text. In a LIKE pattern the "_" would stand for any character.
std::string BelowCondition(int16_t dialect, std::string_view mark, std::string_view column) {
    const std::string quoted = shared::QuoteSQL(mark);
    // The length comes from the unquoted mark: doubled quotes shrink to one when the database
    // reads the literal. It counts bytes, which equals characters for paths of digits and "_".
    return Prefix(dialect, column, mark.size() + 1) + "='" + quoted + "_'";
}

std::string SubtreeCondition(int16_t dialect, std::string_view mark, std::string_view column) {
    // The Or is not bracketed here, so a caller that adds an And must put brackets around the
    // whole condition, as ContentMarksStatement does.
    return std::string(column) + "='" + shared::QuoteSQL(mark) + "' Or " +
           BelowCondition(dialect, mark, column);
}

// A row 7 under a parent with Mark 3 gets 3_7. The WHERE repeats the computed path so that the
// count of changed rows falls to zero once all is right; NULL needs its own test because a
// comparison with NULL is never true.
std::string RebuildMarksStatement(int16_t dialect) {
    switch (dialect) {
        case 0:
            return "UPDATE ZAVIO_STAPLE A INNER JOIN ZAVIO_STAPLE B ON A.Follow=B.SeqId "
                   "SET A.Mark=B.Mark + '_' + CSTR(A.SeqId) WHERE A.Mark<>B.Mark + '_' + "
                   "CSTR(A.SeqId) OR A.Mark IS NULL";
        case 1:
            return "UPDATE A SET A.Mark=B.Mark + '_' + CAST(A.SeqId AS VARCHAR(50)) FROM "
                   "ZAVIO_STAPLE A,ZAVIO_STAPLE B "
                   "WHERE A.Follow=B.SeqId AND (A.Mark<>B.Mark + '_' + CAST(A.SeqId AS "
                   "VARCHAR(50)) OR A.Mark IS NULL)";
        case 2:
            // Without the EXISTS, a row whose parent is missing would be updated too and get NULL
            // from the empty subquery.
            return "UPDATE ZAVIO_STAPLE A SET A.Mark=(SELECT B.Mark || '_' || A.SeqId FROM "
                   "ZAVIO_STAPLE B "
                   "WHERE B.SeqId=A.Follow) WHERE EXISTS (SELECT 1 FROM ZAVIO_STAPLE B WHERE "
                   "B.SeqId=A.Follow "
                   "AND (A.Mark IS NULL OR A.Mark<>(B.Mark || '_' || A.SeqId)))";
        default:
            // Both engines of dialect 3 take a correlated subquery on the unaliased table.
            return "UPDATE ZAVIO_STAPLE SET Mark=(SELECT B.Mark || '_' || CAST(ZAVIO_STAPLE.SeqId "
                   "AS VARCHAR(20)) "
                   "FROM ZAVIO_STAPLE B WHERE B.SeqId=ZAVIO_STAPLE.Follow) WHERE EXISTS (SELECT 1 "
                   "FROM ZAVIO_STAPLE B "
                   "WHERE B.SeqId=ZAVIO_STAPLE.Follow AND (ZAVIO_STAPLE.Mark IS NULL OR "
                   "ZAVIO_STAPLE.Mark<>(B.Mark || '_' || CAST(ZAVIO_STAPLE.SeqId AS "
                   "VARCHAR(20)))))";
    }
}

// The old Mark only picks the contents, which still carry the old path; the new value is found
// through StapleId.
std::string ContentMarksStatement(int16_t dialect, std::string_view old_mark) {
    switch (dialect) {
        case 0:
            return "UPDATE ZAVIO_CONTENT A INNER JOIN ZAVIO_STAPLE B ON A.StapleId=B.SeqId SET "
                   "A.Mark=B.Mark WHERE (" +
                   SubtreeCondition(dialect, old_mark, "A.Mark") + ")";
        case 1:
            return "UPDATE A SET A.Mark=B.Mark FROM ZAVIO_CONTENT A,ZAVIO_STAPLE B WHERE "
                   "A.StapleId=B.SeqId AND (" +
                   SubtreeCondition(dialect, old_mark, "A.Mark") + ")";
        case 2:
            return "UPDATE ZAVIO_CONTENT A SET A.Mark=(SELECT B.Mark FROM ZAVIO_STAPLE B WHERE "
                   "B.SeqId=A.StapleId) "
                   "WHERE (" +
                   SubtreeCondition(dialect, old_mark, "A.Mark") +
                   ") AND EXISTS (SELECT 1 FROM ZAVIO_STAPLE B WHERE B.SeqId=A.StapleId)";
        default:
            return "UPDATE ZAVIO_CONTENT SET Mark=(SELECT B.Mark FROM ZAVIO_STAPLE B WHERE "
                   "B.SeqId=ZAVIO_CONTENT.StapleId) "
                   "WHERE (" +
                   SubtreeCondition(dialect, old_mark, "Mark") +
                   ") AND EXISTS (SELECT 1 FROM ZAVIO_STAPLE B WHERE "
                   "B.SeqId=ZAVIO_CONTENT.StapleId)";
    }
}

}  // namespace zv::admin::staple_sql

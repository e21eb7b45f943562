// The report window (admin_record.asp) behind the console's login, on both engines: each report's
// rows and totals over a small log, the date range and its bounds, the ranges that cannot be
// used, the permission behind each report, and the whole page of one report as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_site.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/clock.hpp"

namespace zv::server {
namespace {

using testing::At;

// The moment the pages run at: Sunday 2024-03-31 10:00:00, a 31st.
const shared::Timeval kNow = At(2024, 3, 31, 10);

// Freezes the time the pages see. The stamp is read as local time and turned into a Unix time
// once, in the capture, so repeated calls of the source return one fixed moment until SetClock
// runs again or TearDown takes the source away.
void SetClock(shared::Timeval now) {
    platform::SetTimeSourceForTesting(
        [unix = platform::LocalToUnix(shared::StampToDate(now))] { return unix; });
}

// A power string granting the one key (the status digit 0).
std::string PowerOf(std::string_view key) {
    // The string has 66 characters: two leading ones and 64 permission digits, all 0 at first.
    std::string power = "10" + std::string(64, '0');
    // Key indexes count from the right end: index 0 is power[65] and index 63 is power[2]. A key
    // that KeyIndex does not know sets no digit, so the string then grants nothing.
    if (const auto index = zv::admin::IPower::KeyIndex(key)) power[65 - *index] = '1';
    return power;
}

// Fixture for the report tests, run once per engine. It freezes the clock, logs in to the console
// and offers helpers that fill the log tables, request a report and cut its HTML into comparable
// strings. The parsers match the page's exact indentation, attributes and CRLF line ends, so a
// change of the markup must be followed here as well.
class RecordPagesTest : public testing::EngineSiteTest {
protected:
    void SetUp() override {
        // The clock is set before the login, so that the login and the requests after it happen at
        // the same frozen moment.
        SetClock(kNow);
        EngineSiteTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it logs in to a site that was not set up.
        if (IsSkipped()) return;
        memid_ = LogIn();
    }
    // GoogleTest runs this for skipped and failed tests too, so the frozen clock does not reach
    // the tests that follow.
    void TearDown() override { platform::SetTimeSourceForTesting(nullptr); }

    // The query goes into the target as it is, without encoding. The request carries the current
    // memid_, so a test that logs in again must store the new value there first.
    Answer Report(const std::string& query) const {
        return Get("/admin_record.asp?" + query, memid_);
    }

    // Serves the section and content logs, which share these three columns; rows for the media,
    // member and MISC logs are inserted by the tests themselves. The title is pasted between
    // single quotes, so it must not contain one.
    void Log(std::string_view table, std::string_view title, int hit,
             shared::Timeval intime) const {
        Sql("INSERT INTO " + std::string(table) + " (Title,Hit,Intime) VALUES ('" +
            std::string(title) + "'," + std::to_string(hit) + "," + std::to_string(intime) + ")");
    }

    // The result rows of a ranked report: place, title and sums joined by "|".
    static std::vector<std::string> Ranked(const std::string& body) {
        std::vector<std::string> out;
        // Only a result row opens with a bare first cell. The date rows and the message row have
        // the same class but start with a colspan cell, and so are left out.
        const std::string open = "    <tr class=\"winT1\">\r\n        <td>";
        for (std::size_t at = body.find(open); at != std::string::npos;
             at = body.find(open, at + 1)) {
            // The end of the row bounds the search for cells; without it the loop would run on
            // into the cells of the next rows.
            const std::size_t end = body.find("    </tr>", at);
            std::string row;
            for (std::size_t cell = body.find("<td", at); cell < end;
                 cell = body.find("<td", cell + 1)) {
                // The text starts after the tag's closing bracket, which skips attributes such as
                // the right alignment of the sums. A row of place 1, title 乙 and 9 hits becomes
                // "1|乙|9".
                const std::size_t text = body.find('>', cell) + 1;
                row +=
                    (row.empty() ? "" : "|") + body.substr(text, body.find("</td>", text) - text);
            }
            out.push_back(row);
        }
        return out;
    }

    // The selected option of each of the six date selects, "" where none is marked.
    static std::vector<std::string> Selected(const std::string& body) {
        std::vector<std::string> out;
        for (const char* name : {"Year0", "Month0", "Day0", "Year1", "Month1", "Day1"}) {
            const std::size_t select = body.find(std::string(R"(<select name=")") + name + R"(">)");
            const std::size_t end = body.find("</select>", select);
            // This finds the next marked option anywhere after the select, possibly in a later
            // select. Comparing it with the end of this select tells the two apart, and a search
            // that finds no mark at all gives npos, which is also greater than the end.
            const std::size_t mark = body.find(R"(" selected="true">)", select);
            if (select == std::string::npos || mark > end) {
                out.emplace_back();
                continue;
            }
            // The mark begins at the quote that closes the value, so the search goes backwards for
            // the opening of the same option and skips its 7 characters. For the option of day 31
            // the result is "31".
            const std::size_t value = body.rfind(R"(value=")", mark) + 7;
            out.push_back(body.substr(value, mark - value));
        }
        return out;
    }

    // The lines of the period cell of the MISC report, sorted (the rows come in the database's
    // order).
    static std::vector<std::string> Period(const std::string& body, std::string_view label) {
        const std::string head = R"(        <td width="70%">)" + std::string(label) +
                                 "</td>\r\n        <td width=\"30%\">\r\n";
        std::size_t at = body.find(head);
        // A missing period gives one line naming its label, so the comparison in the test fails
        // with a readable text and cannot be mistaken for a period without downloads.
        if (at == std::string::npos) return {"(no period " + std::string(label) + ")"};
        at += head.size();
        const std::size_t end = body.find("        </td>\r\n", at);
        std::vector<std::string> lines;
        // Cuts the cell at each CRLF and steps over its two characters. The lines keep their
        // leading spaces, so the expected lines need them too.
        while (at < end) {
            const std::size_t eol = body.find("\r\n", at);
            lines.push_back(body.substr(at, eol - at));
            at = eol + 2;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Replaces the power of every row of the admin table, so keys granted before are gone. The
    // callers keep their memid_, and so rely on the page seeing the new power under a login that
    // is already running.
    void Grant(std::string_view key) const {
        Sql("UPDATE ZAVIO_ADMIN SET GroupId=0,Power='" + PowerOf(key) + "'");
    }

    // What LogIn returned, sent with each report request. It has to be renewed after a large move
    // of the clock.
    std::string memid_;
};

TEST_P(RecordPagesTest, EachReportSumsItsLogOverTheRange) {
    // Today is the 31st of March; the range of a page without dates is today 00:00:00 to
    // tomorrow 00:00:00, both bounds included.
    const shared::Timeval today = At(2024, 3, 31);
    const shared::Timeval tomorrow = At(2024, 4, 1);
    // The rows sit on and next to both bounds. Under the default range 甲 gives 3 + 2 = 5, 乙 counts
    // exactly on the upper bound and 丙 one second before it, while 丁 and 戊 miss the range by one
    // second each.
    Log("ZAVIO_STAPLE_LOG", "甲", 3, today + 43200);
    Log("ZAVIO_STAPLE_LOG", "甲", 2, today);  // rows of one title add up
    Log("ZAVIO_STAPLE_LOG", "乙", 9, tomorrow);
    Log("ZAVIO_STAPLE_LOG", "丙", 4, tomorrow - 1);
    Log("ZAVIO_STAPLE_LOG", "丁", 7, tomorrow + 1);
    Log("ZAVIO_STAPLE_LOG", "戊", 1, today - 1);
    Log("ZAVIO_CONTENT_LOG", "c1", 5, today + 60);
    Log("ZAVIO_CONTENT_LOG", "c2", 3, today + 60);
    Log("ZAVIO_CONTENT_LOG", "c3", 8, today + 60);
    // A title with markup must come back encoded. With the fewest hits it also takes the last
    // place, so the report limited to two rows drops it together with c2.
    Log("ZAVIO_CONTENT_LOG", "<b>会员</b>", 1, today + 60);
    // The media report ranks by downloads, not by hits: m1 adds up to 10 hits and 1 + 2 = 3
    // downloads and stands below m2 with 1 hit and 5 downloads. The row of m3 would lead both
    // ways, but lies five seconds before the range.
    Sql("INSERT INTO ZAVIO_MATTER_LOG (Title,Hit,Download,Intime) VALUES ('m1',10,1," +
        std::to_string(today) + ")");
    Sql("INSERT INTO ZAVIO_MATTER_LOG (Title,Hit,Download,Intime) VALUES ('m1',0,2," +
        std::to_string(today + 5) + ")");
    Sql("INSERT INTO ZAVIO_MATTER_LOG (Title,Hit,Download,Intime) VALUES ('m2',1,5," +
        std::to_string(today + 5) + ")");
    Sql("INSERT INTO ZAVIO_MATTER_LOG (Title,Hit,Download,Intime) VALUES ('m3',50,50," +
        std::to_string(today - 5) + ")");
    struct Case {
        const char* query;
        std::vector<std::string> rows;
    };
    // The handles vary in case because the page must accept each spelling. The second query widens
    // the range to 30 March through 2 April, which brings in 丁 and 戊 and moves 甲 from second to
    // third place.
    const Case cases[] = {
        {"Handle=Staple", {"1|乙|9", "2|甲|5", "3|丙|4"}},
        {"Handle=staple&Year0=2024&Month0=3&Day0=30&Year1=2024&Month1=4&Day1=2",
         {"1|乙|9", "2|丁|7", "3|甲|5", "4|丙|4", "5|戊|1"}},
        {"Handle=Content&Total=2", {"1|c3|8", "2|c1|5"}},
        {"Handle=CONTENT", {"1|c3|8", "2|c1|5", "3|c2|3", "4|&lt;b&gt;会员&lt;/b&gt;|1"}},
        {"Handle=Matter", {"1|m2|1|5", "2|m1|10|3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Answer a = Report(c.query);
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(Ranked(a.body), c.rows) << a.body;
    }

    // The totals below the content and media reports: the count asked for, 50 for none.
    EXPECT_NE(Report("Handle=Content&Total=2").body.find(R"(name="Total" value="2")"),
              std::string::npos);
    // Zero, text that is no number and an empty value must all fall back to the default count.
    for (const char* total : {"0", "abc", ""}) {
        EXPECT_NE(Report(std::string("Handle=Matter&Total=") + total)
                      .body.find(R"(name="Total" value="50")"),
                  std::string::npos)
            << total;
    }
}

TEST_P(RecordPagesTest, MemberActivityCountsLogRowsAndTheHomePageVisits) {
    const shared::Timeval today = At(2024, 3, 31);
    const auto add = [&](int user, int s, int c, int v, int d, shared::Timeval t) {
        Sql("INSERT INTO ZAVIO_USER_LOG (UserId,SHit,CHit,VHit,DHit,Intime) VALUES (" +
            std::to_string(user) + "," + std::to_string(s) + "," + std::to_string(c) + "," +
            std::to_string(v) + "," + std::to_string(d) + "," + std::to_string(t) + ")");
    };
    // The two rows of today give a count of 2 and the sums 1 + 10 = 11, 22, 33 and 44. The
    // different sizes of the numbers show at once if columns are swapped or a row is missed.
    add(50001, 1, 2, 3, 4, today + 43200);
    add(50002, 10, 20, 30, 40, today + 43200);
    add(50001, 100, 100, 100, 100, today - 43200);  // yesterday
    // The statement has no condition, so it sets every member. The expected sum of 7 therefore
    // rests on the site having a single member row.
    Sql("UPDATE ZAVIO_USER SET VisitCount=7");

    // Collects the right-aligned value cells in page order, so the expected list must follow the
    // order of the labels checked below.
    const auto values = [](const std::string& body) {
        std::vector<std::string> out;
        const std::string cell = R"(        <td width="30%" align="right">)";
        for (std::size_t at = body.find(cell); at != std::string::npos;
             at = body.find(cell, at + 1)) {
            const std::size_t text = at + cell.size();
            out.push_back(body.substr(text, body.find("</td>", text) - text));
        }
        return out;
    };
    const Answer a = Report("Handle=User");
    ASSERT_EQ(a.status, 200);
    for (const char* label : {"访问总人数", "栏目点击总数", "内容点击总数", "图片访问总数",
                              "文件下载总数", "首页点击率"}) {
        EXPECT_NE(a.body.find(std::string(R"(<td width="70%">)") + label + "</td>"),
                  std::string::npos)
            << label;
    }
    // The member count is the number of rows; the home-page visits are the members' sum.
    EXPECT_EQ(values(a.body), (std::vector<std::string>{"2", "11", "22", "33", "44", "7"}))
        << a.body;

    // An empty range: no rows counted, no sums (null writes nothing); the visits come from the
    // Application entry once it is filled.
    Sql("UPDATE ZAVIO_USER SET VisitCount=1000");
    // This must come after the first report, which filled the entry with 7. The new count of 1000
    // in the table must not show yet.
    const Answer empty =
        Report("Handle=user&Year0=2023&Month0=1&Day0=1&Year1=2023&Month1=1&Day1=2");
    EXPECT_EQ(values(empty.body), (std::vector<std::string>{"0", "", "", "", "", "7"}))
        << empty.body;
}

TEST_P(RecordPagesTest, MiscDownloadsByPeriod) {
    const shared::Timeval today = At(2024, 3, 31);
    const auto add = [&](const char* code, shared::Timeval t) {
        Sql("INSERT INTO ZAVIO_MISC_LOG (ServiceId,Intime) VALUES ('" + std::string(code) + "'," +
            std::to_string(t) + ")");
    };
    // Each code tests one edge. The two S1 rows are of today, the first exactly at midnight; S2 is
    // the first second of yesterday, S3 the first of this month, and S4 the last second of the
    // year before, which only the overall total may count.
    add("S1", today);
    add("S1", today + 9 * 3600);
    add("S2", today - 86400);
    add("S3", At(2024, 3, 1));
    add("S4", At(2023, 12, 31, 23, 59, 59));
    add("S5", today - 86401);  // before yesterday began

    // 30 February would make the other reports answer with an error message. Here it must change
    // nothing.
    const Answer a = Report("Handle=MISC&Month0=2&Day0=30");  // the range is not read here
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_NE(a.body.find("<title>Zavio v1.3 - MISC下载统计</title>"), std::string::npos);
    const auto line = [](const char* code, int n) {
        return "            业务代码[" + std::string(code) + "]下载 " + std::to_string(n) +
               " 次<br/>";
    };
    EXPECT_EQ(Period(a.body, "今日统计"), (std::vector<std::string>{line("S1", 2)}));
    // Yesterday runs to today 00:00:00 inclusive.
    EXPECT_EQ(Period(a.body, "昨日统计"), (std::vector<std::string>{line("S1", 1), line("S2", 1)}));
    // S5 is at 23:59:59 on 29 March, too early for yesterday but still in this month, so it first
    // appears here.
    EXPECT_EQ(Period(a.body, "本月统计"), (std::vector<std::string>{line("S1", 2), line("S2", 1),
                                                                    line("S3", 1), line("S5", 1)}));
    EXPECT_EQ(Period(a.body, "所有统计"),
              (std::vector<std::string>{line("S1", 2), line("S2", 1), line("S3", 1), line("S4", 1),
                                        line("S5", 1)}));
    // Without a range to choose, the page must show neither date selects nor the quick range
    // buttons, just the button that closes the window.
    EXPECT_EQ(a.body.find("<select"), std::string::npos);
    EXPECT_EQ(a.body.find("FastRecord"), std::string::npos);
    EXPECT_NE(a.body.find("    <tr class=\"winT2\">\r\n        <td colspan=\"4\"><input "
                          R"(type="button" value="关闭窗口")"),
              std::string::npos);
}

TEST_P(RecordPagesTest, TheRangeAndWhatItsSelectsShow) {
    // Each range below should catch exactly one of these rows. The neighbours are there to show a
    // bound that has slipped: 早 and 晚 lie an hour before and after the time of day at which the
    // pages run.
    Log("ZAVIO_STAPLE_LOG", "四月底", 1, At(2024, 4, 30, 12));
    Log("ZAVIO_STAPLE_LOG", "五月二日", 1, At(2024, 5, 2, 12));
    Log("ZAVIO_STAPLE_LOG", "早", 1, At(2007, 3, 1, 9));
    Log("ZAVIO_STAPLE_LOG", "晚", 1, At(2007, 3, 1, 11));
    Log("ZAVIO_STAPLE_LOG", "今天", 1, At(2024, 3, 31, 12));
    Log("ZAVIO_STAPLE_LOG", "除夕", 1, At(2024, 12, 31, 12));
    struct Case {
        const char* what;
        shared::Timeval now;
        const char* query;
        std::vector<std::string> titles;
        // The selects show the range the report used, not the one asked for: a request for 31
        // March to 31 March shows 1 April as its end.
        std::vector<std::string> selected;  // Year0 Month0 Day0 Year1 Month1 Day1
    };
    // Traced for the year alone: the start becomes 1 March 2007 10:00, so 早 at 9:00 is out and 晚
    // at 11:00 is in, and the month and day not given stay unmarked. In the last case the end is 1
    // January 2025, but the years offered stop at the clock's own year, so Year1 has no marked
    // option.
    const Case cases[] = {
        {"no dates: today to tomorrow", kNow, "", {"今天"}, {"2024", "3", "31", "2024", "4", "1"}},
        {"one day: to the next day",
         kNow,
         "&Year0=2024&Month0=3&Day0=31&Year1=2024&Month1=3&Day1=31",
         {"今天"},
         {"2024", "3", "31", "2024", "4", "1"}},
        {"a year before 1970: today",
         kNow,
         "&Year0=1969&Month0=5&Day0=5&Year1=2024&Month1=4&Day1=1",
         {"今天"},
         {"2024", "3", "31", "2024", "4", "1"}},
        {"30 April to 1 May, asked on a 31st",
         kNow,
         "&Year0=2024&Month0=4&Day0=30&Year1=2024&Month1=5&Day1=1",
         {"四月底"},
         {"2024", "4", "30", "2024", "5", "1"}},
        // Without month and day the start is the first of this month in 2007, at this time of day.
        {"a year alone",
         kNow,
         "&Year0=2007&Year1=2007&Month1=3&Day1=2",
         {"晚"},
         {"2007", "", "", "2007", "3", "2"}},
        {"on the last day of a year the end lies in a year not offered",
         At(2024, 12, 31, 10),
         "",
         {"除夕"},
         {"2024", "12", "31", "", "1", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock moves before the login, so that the new login belongs to the moment at which
        // the report is asked for.
        SetClock(c.now);
        memid_ = LogIn();  // a login lapses when the clock moves on by months
        const Answer a = Report(std::string("Handle=Staple") + c.query);
        ASSERT_EQ(a.status, 200) << a.body;
        std::vector<std::string> titles;
        for (const std::string& row : Ranked(a.body)) {
            const std::size_t bar = row.find('|');
            // Takes the middle field of "place|title|hits": "1|今天|1" gives "今天".
            titles.push_back(row.substr(bar + 1, row.find('|', bar + 1) - bar - 1));
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(Selected(a.body), c.selected);
    }
}

TEST_P(RecordPagesTest, ARangeThatCannotBeUsedGivesAnEmptyReportWithAMessage) {
    // Every report that reads the range gets a row at noon today. A page that quietly fell back to
    // the default range would show it and fail the checks below.
    Log("ZAVIO_STAPLE_LOG", "甲", 1, At(2024, 3, 31, 12));
    Log("ZAVIO_CONTENT_LOG", "甲", 1, At(2024, 3, 31, 12));
    Sql("INSERT INTO ZAVIO_MATTER_LOG (Title,Hit,Download,Intime) VALUES ('甲',1,1," +
        std::to_string(At(2024, 3, 31, 12)) + ")");
    Sql("INSERT INTO ZAVIO_USER_LOG (UserId,SHit,CHit,VHit,DHit,Intime) VALUES (50001,1,1,1,1," +
        std::to_string(At(2024, 3, 31, 12)) + ")");
    struct Case {
        const char* query;
        const char* message;
    };
    // The first five queries hold a date that cannot be used, on either side of the range. In the
    // last one both dates are valid and only their order is wrong, which has a message of its own.
    const Case cases[] = {
        {"Year0=2024&Month0=2&Day0=30", "统计日期无效或超出范围"},  // no such date
        {"Year1=2023&Month1=4&Day1=31", "统计日期无效或超出范围"},  // no such date
        {"Year0=70000", "统计日期无效或超出范围"},                  // beyond 16 bits
        {"Day0=-1", "统计日期无效或超出范围"},                      // a negative part
        {"Year1=2039&Month1=1&Day1=1", "统计日期无效或超出范围"},   // past the last Timeval
        {"Year0=2024&Month0=3&Day0=20&Year1=2024&Month1=3&Day1=10", "结束时间不能早于起始时间"},
    };
    // Inside this test the struct hides the fixture's method of the same name, which is why the
    // request below is written with this->.
    struct Report {
        const char* handle;
        // The number of columns in the report's table, which the message cell has to span.
        int span;
    };
    for (const Case& c : cases) {
        // The MISC report is left out because it does not read the range.
        for (const auto& [handle, span] :
             {Report{"Staple", 3}, Report{"Content", 3}, Report{"Matter", 4}, Report{"User", 2}}) {
            SCOPED_TRACE(std::string(handle) + " " + c.query);
            const Answer a = this->Report(std::string("Handle=") + handle + "&" + c.query);
            ASSERT_EQ(a.status, 200) << a.body;
            EXPECT_NE(
                a.body.find("    <tr class=\"winT1\">\r\n        <td colspan=\"" +
                            std::to_string(span) + R"(" align="center"><font color="#FF0000">)" +
                            c.message + "</font></td>\r\n    </tr>"),
                std::string::npos)
                << a.body;
            // The member report has no ranked rows even when it works, so an empty list would
            // prove nothing there. The check for its first label below covers it.
            if (span != 2) {
                EXPECT_TRUE(Ranked(a.body).empty());
            }
            EXPECT_EQ(a.body.find("访问总人数"), std::string::npos);
            // The selects and buttons stay, so another range can be asked for.
            EXPECT_NE(a.body.find(R"(<select name="Day1">)"), std::string::npos);
            EXPECT_NE(a.body.find(R"(value="生成统计")"), std::string::npos);
            EXPECT_NE(a.body.find("</form>\r\n</body>\r\n</html>\r\n"), std::string::npos);
        }
    }
}

TEST_P(RecordPagesTest, EachReportNeedsItsOwnPermission) {
    struct Case {
        const char* handle;
        const char* key;
        const char* refusal;
        const char* table_text;  // shown when granted
    };
    const Case cases[] = {
        {"Staple", "ViewStapleRecord", "您没有查看栏目点击统计的权限", "栏目名称"},
        {"Content", "ViewContentRecord", "您没有查看内容点击统计的权限", "内容标题"},
        {"User", "ViewUserRecord", "您没有查看用户访问统计的权限", "访问总人数"},
        {"Matter", "ViewDownloadRecord", "您没有查看文件下载统计的权限", "文件名称"},
        {"Misc", "ViewMISCRecord", "您没有查看MISC下载统计的权限", "今日统计"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        for (const Case& other : cases) {
            // Comparing the pointers is enough, since both sides come from the same array.
            if (other.key == c.key) continue;
            Grant(other.key);
            const Answer refused = Report(std::string("Handle=") + c.handle);
            // A refusal is an ordinary page with status 200, so only the text tells it from a
            // report.
            EXPECT_EQ(refused.status, 200);
            EXPECT_NE(refused.body.find(R"(<td align="center"><font color="#FF0000"><b>)" +
                                        std::string(c.refusal) + "</b></font></td>"),
                      std::string::npos)
                << other.key;
            // The refusal must replace the report, not just stand above it.
            EXPECT_EQ(refused.body.find(c.table_text), std::string::npos) << other.key;
        }
        // This overwrites the key of the last refused round, so the report opens by its own key
        // alone.
        Grant(c.key);
        const Answer granted = Report(std::string("Handle=") + c.handle);
        EXPECT_NE(granted.body.find(c.table_text), std::string::npos) << granted.body;
        // All five refusals end in these words, so one search rules out each of them.
        EXPECT_EQ(granted.body.find("的权限"), std::string::npos);
    }
    // No report: the page holds only the form; a POST answers nothing.
    const Answer none = Report("Handle=Hits");
    EXPECT_EQ(none.body.find("<table"), std::string::npos);
    EXPECT_NE(none.body.find("<input type=\"hidden\" name=\"Handle\" value=\"Hits\" />\r\n</form>"),
              std::string::npos);
    const Answer post = Run("POST", "/admin_record.asp?Handle=Staple", memid_, "Year0=2024");
    EXPECT_EQ(post.status, 200);
    EXPECT_EQ(post.body, "");
}

TEST_P(RecordPagesTest, TheSectionReportPageAsWritten) {
    Log("ZAVIO_STAPLE_LOG", "新闻&动态", 12, At(2024, 3, 31, 12));
    // The query ends in a double quote, which makes the handle unknown and would end the attribute
    // early if the page wrote it back unencoded.
    const Answer a = Report(R"(Handle=Staple")");
    ASSERT_EQ(a.status, 200);
    // Not the section report ("Handle" is not staple), but the value comes back encoded.
    EXPECT_NE(a.body.find(R"(<input type="hidden" name="Handle" value="Staple&quot;" />)"),
              std::string::npos);

    // Builds a date select as the page writes it, with the numbers from first to last and one of
    // them marked. A selected value outside that span would leave no option marked.
    const auto options = [](const char* name, int first, int last, int selected) {
        std::string out = R"(<select name=")" + std::string(name) + "\">\r\n";
        for (int i = first; i <= last; ++i) {
            out += R"(<option value=")" + std::to_string(i) + '"' +
                   (i == selected ? R"( selected="true")" : "") + ">" + std::to_string(i) +
                   "</option>\r\n";
        }
        return out + "</select>\r\n";
    };
    // The whole page is compared character by character, so spaces, attribute order and CRLF all
    // count. The selects hold the default range, 31 March to 1 April 2024, and the ampersand of
    // the title must be encoded in its cell.
    std::string expected =
        "<html>\r\n<head>\r\n"
        "<meta http-equiv=\"cache-control\" content=\"no-cache\" />\r\n"
        "<meta http-equiv=\"cache-control\" content=\"max-age=0\" />\r\n"
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=gb2312\" />\r\n"
        "<title>Zavio v1.3 - 栏目点击统计</title>\r\n"
        "<link rel=\"stylesheet\" href=\"images/qd.css\" />\r\n"
        "<script language=\"javascript\" src=\"jsnx/jsnx.js\"></script>\r\n"
        "<script language=\"javascript\">\r\n<!--\r\njsnx.Caption = "
        "\"Zavio\";\r\n-->\r\n</script>\r\n"
        "<script language=\"javascript\" src=\"images/zv_record.js\"></script>\r\n"
        "</head>\r\n<body class=\"system2\">\r\n"
        R"(<form id="frmMain" action="admin_record.asp" method="get" )"
        "onsubmit=\"return(false)\">\r\n"
        "<input type=\"hidden\" name=\"Handle\" value=\"staple\" />\r\n"
        R"(<table width="100%" border="1" cellpadding="2" cellspacing="0" align="center" )"
        "style=\"border-collapse:collapse\" bordercolor=\"#000000\">\r\n"
        "    <tr class=\"winT0\">\r\n"
        "        <td width=\"10%\"><b>排行</b></td>\r\n"
        "        <td width=\"60%\"><b>栏目名称</b></td>\r\n"
        "        <td width=\"30%\"><b>点击次数</b></td>\r\n"
        "    </tr>\r\n"
        "    <tr class=\"winT1\">\r\n"
        "        <td>1</td>\r\n"
        "        <td>新闻&amp;动态</td>\r\n"
        "        <td align=\"right\">12</td>\r\n"
        "    </tr>\r\n"
        "    <tr class=\"winT1\">\r\n"
        "        <td colspan=\"2\">起始时间</td>\r\n"
        "        <td>\r\n" +
        options("Year0", 2005, 2024, 2024) + options("Month0", 1, 12, 3) +
        options("Day0", 1, 31, 31) +
        "        </td>\r\n"
        "    </tr>\r\n"
        "    <tr class=\"winT1\">\r\n"
        "        <td colspan=\"2\">结束时间</td>\r\n"
        "        <td>\r\n" +
        options("Year1", 2005, 2024, 2024) + options("Month1", 1, 12, 4) +
        options("Day1", 1, 31, 1) +
        "        </td>\r\n"
        "    </tr>\r\n"
        "    <tr class=\"winT2\">\r\n"
        "        <td colspan=\"3\">\r\n";
    // The position in this list is the number handed to FastRecord, from 0 for 今日 to 6 for 所有, so
    // changing the order changes what each button is expected to send.
    const char* quick[] = {"今日", "昨日", "本周", "上周", "本月", "上月", "所有"};
    for (int i = 0; i < 7; ++i) {
        expected += R"(<input type="button" value=")" + std::string(quick[i]) +
                    R"(" class="btn" onclick="FastRecord(this.form, )" + std::to_string(i) +
                    ")\" />\r\n";
    }
    expected +=
        R"(<input name="SubmitButton" type="button" value="生成统计" class="btn" )"
        "onclick=\"Form.submit(this)\" />\r\n"
        "<input type=\"button\" value=\"关闭窗口\" class=\"btn\" onclick=\"window.close()\" />\r\n"
        "        </td>\r\n"
        "    </tr>\r\n"
        "</table>\r\n"
        "</form>\r\n</body>\r\n</html>\r\n";
    EXPECT_EQ(Report("Handle=staple").body, expected);

    // The media report's page has no name: its title ends after the dash.
    EXPECT_NE(Report("Handle=matter").body.find("<title>Zavio v1.3 - </title>"), std::string::npos);
}

// Parameterized tests run only through an instantiation; this one repeats each of them for every
// engine that AllEngines returns.
INSTANTIATE_TEST_SUITE_P(Engines, RecordPagesTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::server

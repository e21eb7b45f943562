// Timeval arithmetic and the date patterns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "zv/platform/error.hpp"
#include "zv/shared/time.hpp"

namespace zv::shared {
namespace {

// Builds dates from calendar fields as plain seconds since 1970 with no zone applied, and checks
// the stamp conversions and FormatDate against them. A stamp is that count less eight hours,
// limited to 32 bits. The fixture sets the process time zone before the first test, which the
// universal-time patterns need.
platform::Date At(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    using namespace std::chrono;
    const sys_days day = year{y} / month{mo} / std::chrono::day{d};
    // The day count is widened before multiplying, since 2038-01-19 11:14:08 is already 2147512448
    // seconds, more than 32 bits hold.
    return platform::Date{int64_t{day.time_since_epoch().count()} * 86400 + h * 3600 + mi * 60 + s};
}

class TimeTest : public ::testing::Test {
protected:
    // The site's zone; the universal-time form depends on it.
    static void SetUpTestSuite() {
        ::setenv("TZ", "Asia/Shanghai", 1);
        ::tzset();
    }
};

TEST_F(TimeTest, StampsCountFromEightInTheMorning) {
    EXPECT_EQ(DateToStamp(At(1970, 1, 1, 8)), 0);
    EXPECT_EQ(DateToStamp(At(1970, 1, 1)), -28800);
    EXPECT_EQ(DateToStamp(At(1970, 1, 1, 8, 1)), 60);
    // The last second that fits: 11:14:07 less eight hours is 03:14:07, where a signed 32-bit
    // count ends. One second more is an overflow.
    EXPECT_EQ(DateToStamp(At(2038, 1, 19, 11, 14, 7)), 2147483647);
    // The lowest value is written as a subtraction because 2147483648 is no int literal that could
    // be negated.
    EXPECT_EQ(DateToStamp(At(1901, 12, 14, 4, 45, 52)), -2147483647 - 1);
    EXPECT_THROW(DateToStamp(At(2038, 1, 19, 11, 14, 8)), platform::ComError);
    // Caught by hand so that the error number can be checked as well as the type.
    try {
        DateToStamp(At(1901, 12, 14, 4, 45, 51));
        ADD_FAILURE() << "no overflow";
    } catch (const platform::ComError& e) {
        EXPECT_EQ(e.Number(), platform::err::kOverflow);
    }
    EXPECT_EQ(StampToDate(0), At(1970, 1, 1, 8));
    EXPECT_EQ(StampToDate(-2147483647 - 1), At(1901, 12, 14, 4, 45, 52));
    // The 1960 date gives a negative stamp and falls on a leap day.
    for (const platform::Date d :
         {At(2007, 3, 17, 9, 5, 3), At(1960, 2, 29, 23, 59, 59), At(2038, 1, 1)}) {
        EXPECT_EQ(StampToDate(DateToStamp(d)), d);
    }
}

TEST_F(TimeTest, TwoDigits) {
    EXPECT_EQ(TwoDigits(7), "07");
    EXPECT_EQ(TwoDigits(0), "00");
    EXPECT_EQ(TwoDigits(10), "10");
    // The width is a minimum: longer numbers are not cut.
    EXPECT_EQ(TwoDigits(123), "123");
}

struct PatternCase {
    platform::Date date;
    const char* pattern;
    const char* expected;
};

TEST_F(TimeTest, Patterns) {
    const platform::Date d = At(2007, 3, 17, 9, 5, 3);  // a Saturday
    // The longer token wins, so HH24 is not read as HH followed by 24, and YYYYY gives the year
    // and a leftover Y. HH is the hour modulo 12: 12 gives 00 and 23 gives 11. Lower-case letters
    // and the literal 01 are copied as they stand.
    const PatternCase cases[] = {
        {d, "YYYYMMDD", "20070317"},
        {d, "YYYY-MM-DD", "2007-03-17"},
        {d, "YYYY-MM-DD HH24:MI", "2007-03-17 09:05"},
        {d, "YYYY-MM-DD HH24:MI:SS", "2007-03-17 09:05:03"},
        {d, "YY-MM-DD HH24:MI", "07-03-17 09:05"},
        {d, "YYYY-MM-01", "2007-03-01"},
        {d, "YYYY-MM-01 HH24:MI:SS", "2007-03-01 09:05:03"},
        {d, "YY/MM/DD WW", "07/03/17 六"},
        {At(2007, 3, 18), "WW", "日"},
        {At(2007, 3, 19), "星期WW", "星期一"},
        {At(2007, 3, 17, 12, 30), "HH:MI", "00:30"},
        {At(2007, 3, 17, 0, 30), "HH:MI", "00:30"},
        {At(2007, 3, 17, 23, 59, 59), "HH24 HH MI SS", "23 11 59 59"},
        {d, "yyyy", "yyyy"},
        {d, "YYYYY", "2007Y"},
        {d, "", ""},
        {d, "今天是YYYY年MM月DD日", "今天是2007年03月17日"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDate(c.date, c.pattern), c.expected) << c.pattern;
}

TEST_F(TimeTest, UniversalTimeForm) {
    // The words gmt and utc match in any case and are written in capitals. 20:05:09 less the
    // zone's eight hours is 12:05:09.
    EXPECT_EQ(FormatDate(At(2007, 3, 17, 20, 5, 9), "gmt"), "Sat, 17-Mar-2007 12:05:09 GMT");
    // Going back eight hours from 03:00 on 1 January changes the weekday, day, month and year
    // together.
    EXPECT_EQ(FormatDate(At(2007, 1, 1, 3), "UTC"), "Sun, 31-Dec-2006 19:00:00 UTC");
    EXPECT_EQ(FormatDate(At(2007, 1, 1, 3), "Utc"), "Sun, 31-Dec-2006 19:00:00 UTC");
    EXPECT_EQ(FormatDate(At(2007, 1, 1, 3), " UTC"), " UTC");  // not exactly the word: a pattern
}

}  // namespace
}  // namespace zv::shared

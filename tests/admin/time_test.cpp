// ITime: the parts, the date and the Timeval following one another, the part writes that leave
// the date alone, and the combinations that name no date.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "zv/admin/time.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/shared/time.hpp"

namespace zv::admin {
namespace {

using Parts = std::array<int16_t, 6>;

Parts PartsOf(const ITime& t) {
    return {t.tmYear(), t.tmMonth(), t.tmDay(), t.tmHour(), t.tmMinute(), t.tmSecond()};
}

// A local date-time as the platform holds it.
platform::Date At(int y, unsigned m, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    const sys_days date{year{y} / month{m} / day{d}};
    return platform::Date{int64_t{date.time_since_epoch().count()} * 86400 + h * 3600 + mi * 60 +
                          s};
}

class ITimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetTimeSourceForTesting([] { return int64_t{1709000000}; });
    }
    void TearDown() override { platform::SetTimeSourceForTesting(nullptr); }
};

TEST_F(ITimeTest, ANewValueIsThePresent) {
    ITime now;
    EXPECT_EQ(now.DateX(), platform::Now());
    EXPECT_EQ(now.TimeX(), shared::DateToStamp(platform::Now()));
    // 1709000000 is 2024-02-27 10:13:20 in Asia/Shanghai.
    EXPECT_EQ(PartsOf(now), (Parts{2024, 2, 27, 10, 13, 20}));
}

TEST_F(ITimeTest, TimevalAndDateSetTheParts) {
    struct Case {
        int32_t stamp;
        Parts parts;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 8, 0, 0}},
        {-1, {1970, 1, 1, 7, 59, 59}},
        {951782400, {2000, 2, 29, 8, 0, 0}},
        {2147483647, {2038, 1, 19, 11, 14, 7}},
    };
    for (const Case& c : cases) {
        ITime t;
        t.SetTimeX(c.stamp);
        EXPECT_EQ(PartsOf(t), c.parts) << c.stamp;
        EXPECT_EQ(t.TimeX(), c.stamp);
        ITime d;
        d.SetDateX(t.DateX());
        EXPECT_EQ(PartsOf(d), c.parts) << c.stamp;
    }
    ITime far;
    far.SetDateX(At(2100, 1, 1, 0, 0, 0));
    EXPECT_THROW((void)far.TimeX(), platform::ComError);
}

TEST_F(ITimeTest, PartWritesRebuildTheDateOnlyWhenTheDateIsWhole) {
    ITime t;
    const platform::Date before = t.DateX();
    t.SettmYear(0);
    EXPECT_EQ(t.tmYear(), 0);
    EXPECT_EQ(t.DateX(), before);
    t.SettmHour(0);  // the year is still 0
    EXPECT_EQ(t.tmHour(), 0);
    EXPECT_EQ(t.DateX(), before);

    ITime u;
    u.SettmDay(0);
    u.SettmHour(3);
    EXPECT_EQ(u.DateX(), before);

    // Part by part from a day at most 28: each write passes through a whole date.
    ITime v;
    v.SettmYear(2007);
    EXPECT_EQ(v.DateX(), At(2007, 2, 27, 10, 13, 20));
    v.SettmMonth(3);
    v.SettmDay(5);
    v.SettmHour(0);
    v.SettmMinute(0);
    v.SettmSecond(0);
    EXPECT_EQ(v.DateX(), At(2007, 3, 5, 0, 0, 0));
    EXPECT_EQ(v.TimeX(), shared::DateToStamp(At(2007, 3, 5, 0, 0, 0)));
    EXPECT_EQ(PartsOf(v), (Parts{2007, 3, 5, 0, 0, 0}));
}

TEST_F(ITimeTest, APartThatNamesNoDateIsATypeMismatch) {
    struct Case {
        const char* what;
        platform::Date start;
        void (ITime::*write)(int16_t);
        std::size_t part;  // which of the six parts the write sets
        int16_t value;
    };
    const Case cases[] = {
        {"the 31st, month 2", At(2007, 1, 31, 12, 0, 0), &ITime::SettmMonth, 1, 2},
        {"the 31st, month 4", At(2007, 3, 31, 12, 0, 0), &ITime::SettmMonth, 1, 4},
        {"29 February outside a leap year", At(2008, 2, 29, 12, 0, 0), &ITime::SettmYear, 0, 2007},
        {"hour 24", At(2007, 3, 5, 12, 0, 0), &ITime::SettmHour, 3, 24},
        {"minute 60", At(2007, 3, 5, 12, 0, 0), &ITime::SettmMinute, 4, 60},
        {"month 13", At(2007, 3, 5, 12, 0, 0), &ITime::SettmMonth, 1, 13},
        {"a negative second", At(2007, 3, 5, 12, 0, 0), &ITime::SettmSecond, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ITime t;
        t.SetDateX(c.start);
        try {
            (t.*c.write)(c.value);
            ADD_FAILURE() << "no error";
        } catch (const platform::ComError& e) {
            EXPECT_EQ(e.Number(), platform::err::kTypeMismatch);
        }
        // The part keeps what was written, the date what it was.
        EXPECT_EQ(PartsOf(t)[c.part], c.value);
        EXPECT_EQ(t.DateX(), c.start);
    }
}

}  // namespace
}  // namespace zv::admin

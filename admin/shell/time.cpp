// ITime: a date-time as six parts, as a date and as a Timeval.
#include "zv/admin/time.hpp"

#include <chrono>

#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/shared/time.hpp"

namespace zv::admin {

namespace {

// Keeps one moment in two forms, six separate parts and a count of seconds, and brings one up to
// date when the other is set. Split derives the parts from the date, Rebuild the date from the
// parts. The part setters store their value first and rebuild at once, so a passing combination
// must be valid too: with day 31 in place, setting month 2 throws. Setting the day to 0 first
// suspends rebuilding until a positive day arrives.
constexpr int64_t kDay = 86400;

// A year below 100 reads as the date conversion reads a two-digit year.
int FullYear(int year) {
    // 29 becomes 2029, 30 becomes 1930 and 99 becomes 1999, while 100 stays as it is.
    if (year < 30) return year + 2000;
    if (year < 100) return year + 1900;
    return year;
}

}  // namespace

ITime::ITime() : date_(platform::Now()) { Split(); }

ITime::~ITime() = default;

void ITime::Split() {
    using namespace std::chrono;
    const sys_seconds t{seconds{date_.seconds}};
    // floor rounds down before 1970 as well, so the time of day is never negative: -1 second is
    // 23:59:59 on 31 December 1969.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    year_ = static_cast<int16_t>(static_cast<int>(ymd.year()));
    month_ = static_cast<int16_t>(static_cast<unsigned>(ymd.month()));
    day_ = static_cast<int16_t>(static_cast<unsigned>(ymd.day()));
    hour_ = static_cast<int16_t>(hms.hours().count());
    minute_ = static_cast<int16_t>(hms.minutes().count());
    second_ = static_cast<int16_t>(hms.seconds().count());
}

void ITime::Rebuild() {
    if (year_ <= 0 || month_ <= 0 || day_ <= 0) return;
    using namespace std::chrono;
    const year_month_day ymd{year{FullYear(year_)}, month{static_cast<unsigned>(month_)},
                             std::chrono::day{static_cast<unsigned>(day_)}};
    const bool time_ok =
        hour_ >= 0 && hour_ <= 23 && minute_ >= 0 && minute_ <= 59 && second_ >= 0 && second_ <= 59;
    // The throw comes before date_ is assigned, so the old date stays while the part just set
    // keeps its new value.
    if (!ymd.ok() || static_cast<int>(ymd.year()) > 9999 || !time_ok) {
        throw platform::ComError(platform::err::kTypeMismatch, "类型不匹配", "ZVAdmin.ITime");
    }
    date_ = platform::Date{int64_t{sys_days{ymd}.time_since_epoch().count()} * kDay +
                           int64_t{hour_} * 3600 + int64_t{minute_} * 60 + second_};
}

void ITime::SettmYear(int16_t value) {
    year_ = value;
    if (value > 0) Rebuild();
}

void ITime::SettmMonth(int16_t value) {
    month_ = value;
    if (value > 0) Rebuild();
}

void ITime::SettmDay(int16_t value) {
    day_ = value;
    if (value > 0) Rebuild();
}

void ITime::SettmHour(int16_t value) {
    // Zero is a valid hour, minute or second, so these three setters rebuild for every value.
    hour_ = value;
    Rebuild();
}

void ITime::SettmMinute(int16_t value) {
    minute_ = value;
    Rebuild();
}

void ITime::SettmSecond(int16_t value) {
    second_ = value;
    Rebuild();
}

void ITime::SetDateX(platform::Date date) {
    date_ = date;
    Split();
}

int32_t ITime::TimeX() const { return shared::DateToStamp(date_); }

void ITime::SetTimeX(int32_t stamp) {
    date_ = shared::StampToDate(stamp);
    Split();
}

}  // namespace zv::admin

// Timeval arithmetic and the date formatter over <chrono>.
#include "zv/shared/time.hpp"

#include <chrono>
#include <limits>

#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::shared {

namespace {

// Local civil seconds of the origin 1970-01-01 08:00:00.
constexpr int64_t kOrigin = 8 * 3600;

// Month and day count from 1, so a lookup in a month table needs month - 1. Hours run from 0 to
// 23.
struct Civil {
    int year;
    unsigned month, day, weekday;  // weekday 0 is Sunday
    int64_t hour, minute, second;
};

// Splits seconds counted from 1970-01-01 00:00:00 into the civil date and time.
Civil Split(int64_t seconds_since_1970) {
    using namespace std::chrono;
    // The chrono type serves as a plain calendar; no time zone is applied, and the caller decides
    // whether the seconds are local or universal.
    const sys_seconds t{seconds{seconds_since_1970}};
    // floor rather than truncation keeps times before 1970 right: -1 falls on 1969-12-31 with
    // 23:59:59 left over, not on 1970-01-01 with a negative time.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    return Civil{static_cast<int>(ymd.year()),
                 static_cast<unsigned>(ymd.month()),
                 static_cast<unsigned>(ymd.day()),
                 weekday{day}.c_encoding(),
                 hms.hours().count(),
                 hms.minutes().count(),
                 hms.seconds().count()};
}

std::string Two(int64_t n) { return TwoDigits(static_cast<int16_t>(n)); }

}  // namespace

// Reverses StampToDate: 1970-01-01 08:00:00 gives 0 and midnight of that day gives -28800. The
// range is checked in 64 bits, before the narrowing could wrap the value.
Timeval DateToStamp(platform::Date date) {
    const int64_t stamp = date.seconds - kOrigin;
    if (stamp < std::numeric_limits<Timeval>::min() ||
        stamp > std::numeric_limits<Timeval>::max()) {
        throw platform::ComError(platform::err::kOverflow, "溢出");
    }
    return static_cast<Timeval>(stamp);
}

// Widening before the addition keeps stamps near the upper limit from overflowing. Stamp
// 1715000000 becomes 1715028800, which reads as 2024-05-06 20:53:20.
platform::Date StampToDate(Timeval stamp) { return platform::Date{kOrigin + int64_t{stamp}}; }

std::string TwoDigits(int16_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// A format that is just "GMT" or "UTC", in any case, selects the fixed English form; otherwise the
// marks are replaced one after another and other text stays. For stamp 1715000000, "YYYYMMDD"
// gives "20240506".
std::string FormatDate(platform::Date date, std::string_view format) {
    const std::string upper = platform::UCase(format);
    if (upper == "GMT" || upper == "UTC") {
        // Universal time through the server's own zone rather than a fixed UTC+8, so that the
        // text stays true under any --timezone.
        static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
        static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // Split sees universal seconds here, so for a server at UTC+8 the local 20:53:20 is
        // written as "Mon, 06-May-2024 12:53:20 GMT". The ending repeats the zone name that was
        // asked for.
        const Civil c = Split(platform::LocalToUnix(date));
        return std::string(kWeekdays[c.weekday]) + ", " + Two(c.day) + "-" + kMonths[c.month - 1] +
               "-" + std::to_string(c.year) + " " + Two(c.hour) + ":" + Two(c.minute) + ":" +
               Two(c.second) + " " + upper;
    }
    static constexpr const char* kChineseWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    const Civil c = Split(date.seconds);
    const std::string year = std::to_string(c.year);
    std::string out(format);
    // Longer marks must go before the shorter ones they contain: with YY first, "YYYY" would turn
    // into "2424". The inserted digits cannot form a new mark.
    out = platform::Replace(out, "YYYY", year);
    out = platform::Replace(out, "YY", year.size() > 2 ? year.substr(year.size() - 2) : year);
    out = platform::Replace(out, "MM", Two(c.month));
    out = platform::Replace(out, "DD", Two(c.day));
    // HH24 goes before HH for the same reason; the other way round, 20 o'clock would come out as
    // "0824".
    out = platform::Replace(out, "HH24", Two(c.hour));
    // The remainder runs from 0 to 11, so 20 becomes "08" and 12 becomes "00".
    out = platform::Replace(out, "HH", Two(c.hour % 12));
    out = platform::Replace(out, "MI", Two(c.minute));
    out = platform::Replace(out, "SS", Two(c.second));
    out = platform::Replace(out, "WW", kChineseWeekdays[c.weekday]);
    return out;
}

}  // namespace zv::shared

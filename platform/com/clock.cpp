// Local clock over the C library's time-zone conversions.
#include "zv/platform/clock.hpp"

#include <atomic>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>

namespace zv::platform {

namespace {
std::mutex g_source_mu;
std::shared_ptr<std::function<int64_t()>> g_source;
// Set while a test's source is installed, so that the usual clock reads take no lock.
std::atomic<bool> g_has_source{false};

constexpr int64_t kDay = 86400;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

int64_t UnixNow() {
    if (!g_has_source.load(std::memory_order_acquire))
        return static_cast<int64_t>(std::time(nullptr));
    std::shared_ptr<std::function<int64_t()>> source;
    {
        std::lock_guard lock(g_source_mu);
        source = g_source;
    }
    if (source) return (*source)();
    return static_cast<int64_t>(std::time(nullptr));
}

Date Now() {
    // localtime_r takes the C library's one time-zone lock: each thread works the local time out
    // once per second and adds the seconds within it.
    thread_local int64_t cached_unix = INT64_MIN;
    thread_local Date cached_local{};
    const int64_t now = UnixNow();
    if (now != cached_unix) {
        cached_local = UnixToLocal(now);
        cached_unix = now;
    }
    return cached_local;
}

Date UnixToLocal(int64_t unix_seconds) {
    const auto t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int64_t days = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                       static_cast<unsigned>(tm.tm_mday));
    return Date{days * kDay + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec};
}

int64_t LocalToUnix(Date local) {
    int64_t days = local.seconds / kDay;
    int64_t rem = local.seconds % kDay;
    if (rem < 0) rem += kDay, --days;
    // Civil from days.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    std::tm tm{};
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(m) - 1;
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(rem / 3600);
    tm.tm_min = static_cast<int>(rem % 3600 / 60);
    tm.tm_sec = static_cast<int>(rem % 60);
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

void SetTimeSourceForTesting(std::function<int64_t()> source) {
    std::lock_guard lock(g_source_mu);
    g_source = source ? std::make_shared<std::function<int64_t()>>(std::move(source)) : nullptr;
    g_has_source.store(g_source != nullptr, std::memory_order_release);
}

}  // namespace zv::platform

// ITime (ProgID "ZVAdmin.ITime"): a date-time value read and set as six parts, as a date and as a
// Timeval, each form following the others.
#pragma once

#include <cstdint>

#include "zv/admin/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::admin {

class ZV_ADMIN_API ITime : public platform::Object {
public:
    // The present moment.
    ITime();
    ~ITime() override;

    // A year, month or day of 0 or less is stored without touching the date; any other part write
    // rebuilds the date from the six parts, and a combination that names no date or time of day
    // raises the type-mismatch error (the part keeps the new value, the date its old one).
    int16_t tmYear() const noexcept { return year_; }
    void SettmYear(int16_t value);
    int16_t tmMonth() const noexcept { return month_; }
    void SettmMonth(int16_t value);
    int16_t tmDay() const noexcept { return day_; }
    void SettmDay(int16_t value);
    int16_t tmHour() const noexcept { return hour_; }
    void SettmHour(int16_t value);
    int16_t tmMinute() const noexcept { return minute_; }
    void SettmMinute(int16_t value);
    int16_t tmSecond() const noexcept { return second_; }
    void SettmSecond(int16_t value);

    platform::Date DateX() const noexcept { return date_; }
    void SetDateX(platform::Date date);
    // Whole seconds from 1970-01-01 08:00:00; the overflow error beyond 32 bits.
    int32_t TimeX() const;
    void SetTimeX(int32_t stamp);

private:
    void Split();
    void Rebuild();

    platform::Date date_;
    int16_t year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0;
};

}  // namespace zv::admin

#pragma once
// A clock that always tells the same local time, for time stamps that tests can compare.
#include <ctime>

#include "common/clock.h"

namespace tarnwick::test {

class FixedClock final : public Clock {
public:
    // Every field 0 (the struct's own zero time).
    FixedClock() = default;
    // month 1-12; weekday 0 = Sunday, which only the C library's ctime text shows.
    FixedClock(int year, int month, int day, int hour, int minute, int second, int weekday = 0) {
        now.tm_year = year - 1900;
        now.tm_mon = month - 1;
        now.tm_mday = day;
        now.tm_hour = hour;
        now.tm_min = minute;
        now.tm_sec = second;
        now.tm_wday = weekday;
    }
    std::tm LocalNow() override { return now; }

    std::tm now{};
};

}  // namespace tarnwick::test

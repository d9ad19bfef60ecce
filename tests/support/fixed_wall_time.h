#pragma once
// A calendar time fixed for tests of time-stamped names: 2024-03-07
// 09:05:02 UTC, read back in the UTC zone once useUtcZone() has run.
#include <cstdlib>
#include <ctime>

#include "platform/clock.h"

namespace telvoran::testing {

inline void useUtcZone() {
    setenv("TZ", "UTC", 1);
    tzset();
}

inline platform::Clock::WallTime fixedWallTime() {
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 2;
    return std::chrono::system_clock::from_time_t(timegm(&when));
}

} // namespace telvoran::testing

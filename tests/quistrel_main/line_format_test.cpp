/*
 * Checks format_line against fixed expected strings: a UTC date and time to the second, " - ", the
 * level word in capitals, the message, then CRLF.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "log/line_format.h"

namespace quistrel::testing {
namespace {

using capture_card::logging::format_line;
using capture_card::logging::Level;
using namespace std::chrono;

// 1 May 2024, 10:20:30 UTC.
const system_clock::time_point may_first = sys_days{year{2024} / May / 1} + hours{10} + minutes{20} + seconds{30};

TEST(LineFormat, IsUtcTimeLevelWordAndMessageEndedByCrLf) {
    struct Case {
        Level level;
        const char* line;
    };
    // Each Level gives its own capitalised word, Warn as "WARN"; the time and message stay fixed
    // so only the level word differs.
    for (const auto& [level, line] : {
             Case{Level::Error, "2024-05-01 10:20:30 UTC - ERROR setting.cfg file not found\r\n"},
             Case{Level::Warn, "2024-05-01 10:20:30 UTC - WARN setting.cfg file not found\r\n"},
             Case{Level::Info, "2024-05-01 10:20:30 UTC - INFO setting.cfg file not found\r\n"},
             Case{Level::Debug, "2024-05-01 10:20:30 UTC - DEBUG setting.cfg file not found\r\n"},
             Case{Level::Trace, "2024-05-01 10:20:30 UTC - TRACE setting.cfg file not found\r\n"},
         }) {
        EXPECT_EQ(format_line(may_first, level, "setting.cfg file not found"), line);
    }
}

// Adding 999 ms still prints 10:20:30, so fractions are dropped, not rounded up; "50% {}" comes
// back literally, unformatted.
TEST(LineFormat, DropsFractionsOfASecondAndKeepsTheMessageAsItIs) {
    EXPECT_EQ(format_line(may_first + milliseconds{999}, Level::Info, "50% {} done"),
              "2024-05-01 10:20:30 UTC - INFO 50% {} done\r\n");
}

}  // namespace
}  // namespace quistrel::testing

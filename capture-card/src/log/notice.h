#pragma once

#include <string>

namespace capture_card::logging {

// Writes one line for the user where the program was started, the
// standard error it was started with ("quistrel: " and `line`).
using NoticeWriter = void (*)(const std::string& line);

// The program names its writer once, before any thread starts; until then
// notices are dropped.
void set_notice_writer(NoticeWriter writer);

// What the user must learn even when the log cannot hold it: where the logs
// are, that a file lost lines, and from then on the update's outcome.
void notice(const std::string& line);

}  // namespace capture_card::logging

#pragma once

#include <string>

namespace capture_card::logging {

// Says one line for the user where the program was started, the standard
// error it was started with ("quistrel: " and `line`). It is called from any
// thread, inside the log's lock among others, so it must never wait on that
// stream: the program's queues the line for a writer of its own
// (start_error_writer.h).
using NoticeWriter = void (*)(const std::string& line);

// The program names its writer once, before any thread starts; until then
// notices are dropped.
void set_notice_writer(NoticeWriter writer);

// What the user must learn even when the log cannot hold it: where the logs
// are, that a file lost lines, and from then on the update's outcome.
void notice(const std::string& line);

}  // namespace capture_card::logging

/*
 * Keeps the notice writer in an atomic pointer; notice loads it once and drops the line while it
 * is null.
 */
#include "log/notice.h"

#include <atomic>

namespace capture_card::logging {
namespace {

std::atomic<NoticeWriter> notice_writer{nullptr};

}  // namespace

void set_notice_writer(NoticeWriter writer) { notice_writer.store(writer); }

void notice(const std::string& line) {
    if (const NoticeWriter writer = notice_writer.load()) writer(line);
}

}  // namespace capture_card::logging

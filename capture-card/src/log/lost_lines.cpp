/*
 * Keeps a process-wide atomic flag that any file writer's thread may set on a loss.
 */
#include "log/lost_lines.h"

#include <atomic>

#include "log/notice.h"
#include "safe_append/write_whole.h"

namespace capture_card::logging {
namespace {

std::atomic<bool> lost{false};

}  // namespace

void report_lost_lines(const std::filesystem::path& file, int error) {
    // The flag is set before the notice, so lines_lost holds even when no notice writer is set.
    lost.store(true);
    notice(safe_append::lost_lines_text(file, error));
}

bool lines_lost() { return lost.load(); }

void notice_when_lines_lost(const std::string& line) {
    if (lines_lost()) notice(line);
}

}  // namespace capture_card::logging

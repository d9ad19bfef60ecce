#include "log/lost_lines.h"

#include <atomic>

#include <fmt/format.h>

#include "log/notice.h"

namespace capture_card::logging {
namespace {

std::atomic<bool> lost{false};

}  // namespace

void report_lost_lines(const std::filesystem::path& file, const std::error_code& error) {
    lost.store(true);
    notice(fmt::format("{}: a line could not be written ({}); lines are lost from now on", file.string(),
                       error.message()));
}

bool lines_lost() { return lost.load(); }

void notice_when_lines_lost(const std::string& line) {
    if (lines_lost()) notice(line);
}

}  // namespace capture_card::logging

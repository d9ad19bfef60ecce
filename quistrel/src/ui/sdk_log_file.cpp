/*
 * Finds the SDK's log file by scanning `/proc/self/fd`. Each descriptor's link target is read. The
 * first whose name matches "Device_Log_*.txt" and that is open for writing is returned.
 * `name_the_sdk_log` reports that path, or the console file to look in, both as a log record and
 * as a notice.
 */
#include "ui/sdk_log_file.h"

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>

#include <fmt/format.h>

#include "log/console_relay.h"
#include "log/log.h"
#include "log/notice.h"
#include "ui/debug_form.h"
#include "ui/log_target.h"

namespace quistrel::ui {
namespace {

namespace fs = std::filesystem;

bool open_for_writing(const fs::path& descriptor_entry) {
    const std::string number = descriptor_entry.filename().string();
    int fd = -1;
    // The entry name is the descriptor number, e.g. "7" gives 7; a name with anything but digits
    // is rejected.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (error != std::errc() || end != number.data() + number.size()) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    // Write-only and read-write both count. `fcntl` returns -1 when the descriptor has closed
    // since the listing.
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

bool an_sdk_log_name(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with("Device_Log_") && name.ends_with(".txt");
}

}  // namespace

std::optional<fs::path> sdk_log_file() {
    std::error_code error;
    // An error opening or advancing the listing ends the scan quietly, and the result is none.
    for (fs::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end; entry.increment(error)) {
        std::error_code unreadable;
        const fs::path target = fs::read_symlink(entry->path(), unreadable);
        // Entries whose link cannot be read are skipped.
        if (!unreadable && an_sdk_log_name(target) && open_for_writing(entry->path())) return target;
    }
    return std::nullopt;
}

void name_the_sdk_log() {
    if (const auto log = sdk_log_file()) {
        capture_card::logging::info(log_target, "The SDK's log goes to {}", debug_string(log->string()));
        capture_card::logging::notice(fmt::format("the SDK's log goes to {}", log->string()));
        return;
    }
    const auto console = capture_card::logging::console_file();
    // Empty when no console file is known, so the sentence then names no place.
    const std::string lines = console ? fmt::format(" in {}", console->string()) : "";
    capture_card::logging::info(log_target,
                                "The SDK writes no log file; unless its settings turn it off, its console lines{} say why",
                                lines);
    capture_card::logging::notice(fmt::format(
        "the SDK writes no log file; unless its settings turn it off, its console lines{} say why", lines));
}

}  // namespace quistrel::ui

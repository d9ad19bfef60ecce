#include "ui/settings_file_check.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/log.h"
#include "ui/debug_form.h"
#include "ui/log_target.h"

namespace quistrel::ui {
namespace {

// As large as the library reads a settings file: a larger one it ignores.
constexpr std::uintmax_t kLargestSettingsFile = std::uintmax_t{1} << 20;

// Why `path` is not a settings file the library can read, or empty. Opened
// without blocking, so that a FIFO cannot hold the thread; what the name
// leads to is what the library will read.
std::string settings_file_problem(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::error_code(errno, std::system_category()).message();
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    const std::error_code error(errno, std::system_category());
    ::close(fd);
    if (!known) return error.message();
    if (S_ISDIR(status.st_mode)) return "a folder";
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    if (static_cast<std::uintmax_t>(status.st_size) > kLargestSettingsFile) {
        return fmt::format("larger than {} bytes", kLargestSettingsFile);
    }
    return {};
}

}  // namespace

bool settings_file_usable(const std::optional<std::filesystem::path>& program_folder) {
    if (!program_folder) {
        capture_card::logging::error(log_target, "setting.cfg file not found: the program's folder is unknown");
        return false;
    }
    const auto path = *program_folder / "setting.cfg";
    const auto problem = settings_file_problem(path);
    if (problem.empty()) return true;
    capture_card::logging::error(log_target, "setting.cfg file not found: {}: {}", debug_string(path.string()), problem);
    return false;
}

}  // namespace quistrel::ui

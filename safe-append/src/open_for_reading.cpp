#include "safe_append/open_for_reading.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "own_regular_file.h"

namespace safe_append {
namespace {

// O_NONBLOCK: a FIFO at the path returns at once, to be refused; on the
// regular file that is read it changes nothing.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

OpenedForReading read_failure(const std::filesystem::path& path, const std::string& reason) {
    return OpenedForReading{-1, 0, path.string() + ": " + reason};
}

}  // namespace

OpenedForReading open_for_reading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0) return read_failure(path, std::error_code(errno, std::system_category()).message());
    struct stat status {};
    if (const std::string reason = not_own_regular_file(fd, status); !reason.empty()) {
        ::close(fd);
        return read_failure(path, reason);
    }
    return OpenedForReading{fd, static_cast<std::uint64_t>(status.st_size), {}};
}

}  // namespace safe_append

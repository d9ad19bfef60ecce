#include "safe_append/open_for_append.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "own_regular_file.h"

namespace safe_append {
namespace {

// Without O_NONBLOCK a FIFO at the path would hold the open until a reader
// came; it is taken off again once the file is known to be a regular one.
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

OpenedForAppend failure(const std::filesystem::path& path, const std::string& reason) {
    return OpenedForAppend{-1, path.string() + ": " + reason};
}

std::string system_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

// Why the open file may not be written to, or empty.
std::string refusal(int fd) {
    struct stat status {};
    if (std::string reason = not_own_regular_file(fd, status); !reason.empty()) return reason;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error_text(errno);
    return {};
}

// Opens `name` in `folder`; `path` names it for the user.
OpenedForAppend open_at(int folder, const char* name, const std::filesystem::path& path) {
    const int fd = ::openat(folder, name, kOpenFlags, kOwnerOnly);
    if (fd < 0) return failure(path, system_error_text(errno));
    if (const std::string reason = refusal(fd); !reason.empty()) {
        ::close(fd);
        return failure(path, reason);
    }
    return OpenedForAppend{fd, {}};
}

}  // namespace

OpenedForAppend open_for_append(const std::filesystem::path& path) { return open_at(AT_FDCWD, path.c_str(), path); }

OpenedForAppend open_for_append_in(const FolderDescriptor& folder, const std::filesystem::path& path) {
    return open_at(folder.get(), path.filename().c_str(), path);
}

}  // namespace safe_append

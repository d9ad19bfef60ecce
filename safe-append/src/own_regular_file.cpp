/*
 * Checks the open descriptor with fstat, so the file judged is the one held open, whatever its
 * name leads to now.
 */
#include "own_regular_file.h"

#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace safe_append {

std::string not_own_regular_file(int fd, struct stat& status) {
    if (::fstat(fd, &status) != 0) return std::error_code(errno, std::system_category()).message();
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    if (status.st_uid != ::geteuid()) return "belongs to another user";
    if (status.st_nlink > 1) return "has other links";
    return {};
}

}  // namespace safe_append

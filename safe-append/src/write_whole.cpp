#include "safe_append/write_whole.h"

#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace safe_append {

int write_whole(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A file with room never takes nothing: an I/O error, rather than a
        // loop for ever.
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

std::string lost_lines_text(const std::filesystem::path& file, int error) {
    return file.string() + ": a line could not be written (" + std::error_code(error, std::system_category()).message() +
           "); lines are lost from now on";
}

}  // namespace safe_append

#include "log/write_whole.h"

#include <cerrno>

#include <unistd.h>

namespace capture_card::logging {

int write_whole(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A file with room never takes nothing: an I/O error, rather than
        // a loop for ever.
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace capture_card::logging

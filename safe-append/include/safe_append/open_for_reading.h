#pragma once
// Opens a log file to read it back where another user may have swapped
// something in at its name: a link is never followed (a link to /dev/zero
// would never end), a FIFO never holds the open, and only a regular file
// of the user's own with no other name is read.
#include <cstdint>
#include <filesystem>
#include <string>

namespace safe_append {

struct OpenedForReading {
    // The descriptor, the caller's to close; -1 when the open failed.
    int fd = -1;
    // The file's size when it was opened: a file that grows while it is
    // read is read up to here.
    std::uint64_t size = 0;
    // Why it failed, for the user: the path, ": " and the reason.
    std::string error;
};

// Opens `path` for reading (close-on-exec). Fails when the path is missing,
// a link, a FIFO, a device, a folder, a file that belongs to another user
// or one with more than one link.
OpenedForReading open_for_reading(const std::filesystem::path& path);

}  // namespace safe_append

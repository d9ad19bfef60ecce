#pragma once
// Opens a log file for appending where another user may have planted
// something at its name: a link is never followed, a FIFO never holds the
// open, and only a regular file of the user's own with no other name is
// written to.
#include <filesystem>
#include <string>

#include "safe_append/folder_chain.h"

namespace safe_append {

struct OpenedForAppend {
    // The descriptor, the caller's to close; -1 when the open failed.
    int fd = -1;
    // Why it failed, for the user: the path, ": " and the reason.
    std::string error;
};

// Opens `path` for writing at its end (O_APPEND, close-on-exec, blocking
// writes), creating it readable and writable by its owner alone when it is
// missing. Fails when the path is a link, a FIFO, a device, a folder, a
// file that belongs to another user or one with more than one link.
OpenedForAppend open_for_append(const std::filesystem::path& path);

// The same open of the file named by `path`'s last part inside `folder`, a
// folder opened with open_own_folder: whatever is renamed over the folder's
// path meanwhile, the file lands in the folder that was checked. `path`
// names it in the error.
OpenedForAppend open_for_append_in(const FolderDescriptor& folder, const std::filesystem::path& path);

}  // namespace safe_append

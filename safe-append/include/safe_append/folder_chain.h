#pragma once
// Opens a folder by walking its path one level at a time with descriptors,
// checking each level as it is opened: a link is never followed, and no
// level may be one that another user could swap or fill. The caller then
// opens its files relative to the descriptor, so the folder checked is the
// folder used, whatever happens to the names afterwards.
#include <filesystem>
#include <string>
#include <string_view>

namespace safe_append {

// A folder's descriptor (O_PATH): enough to open, make and check what lies
// inside it. Closed with the object.
class FolderDescriptor {
public:
    FolderDescriptor() = default;
    explicit FolderDescriptor(int fd) : fd_(fd) {}
    ~FolderDescriptor();
    FolderDescriptor(FolderDescriptor&& other) noexcept : fd_(other.release()) {}
    FolderDescriptor& operator=(FolderDescriptor&& other) noexcept;
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

struct OpenedFolder {
    // Invalid when the folder was refused.
    FolderDescriptor folder;
    // The last level is a folder every user may write to whose sticky bit
    // keeps each user's names their own (such as /tmp); only with
    // FolderWalk::shared_last_level.
    bool shared = false;
    // Why it was refused, for the user (no path at its front); a level above
    // the last is named in it.
    std::string error;
};

struct FolderWalk {
    // Missing levels are made, readable and writable by the user alone, but
    // only inside a level of the user's own that nobody else may write to:
    // never in a shared folder such as /tmp, nor in root's folders for a
    // root run with a user's environment.
    bool make_missing = false;
    // The last level may be a shared sticky folder (see OpenedFolder::shared)
    // that belongs to the user or to root, as well as a folder of the user's
    // own.
    bool shared_last_level = false;
};

// Walks the absolute path `folder` from "/": every level must be a real
// folder (not a link) that belongs to the effective user or to root, and
// that nobody else may write to unless it is sticky; the last level must be
// the effective user's own and writable by nobody else. "." parts are
// skipped; a ".." part is refused.
OpenedFolder open_own_folder(const std::filesystem::path& folder, FolderWalk walk = {});

// The folder `name` (one plain name) inside the open folder `parent`, made
// for the user alone when missing and `make` is set (in a shared sticky
// folder too: the caller chose the name), and checked as the last level of
// open_own_folder is.
OpenedFolder open_own_subfolder(const FolderDescriptor& parent, std::string_view name, bool make);

}  // namespace safe_append

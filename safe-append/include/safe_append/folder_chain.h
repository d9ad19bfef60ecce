#pragma once
// Opens a folder by walking its path one level at a time with descriptors,
// checking each level as it is opened: no level may be one that another
// user could swap or fill, and a link is followed only where the kernel's
// protected_symlinks would let it be trusted (its owner and its folder's
// owner root or the user, nobody else writing there), its target walked
// with the same checks. The caller then opens its files relative to the
// descriptor, so the folder checked is the folder used, whatever happens to
// the names afterwards.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace safe_append {

// A folder's descriptor (O_PATH): enough to open, make and check what lies
// inside it. Closed with the object.
class FolderDescriptor {
public:
    FolderDescriptor() = default;
    explicit FolderDescriptor(int fd) : fd_(fd) {}
    FolderDescriptor(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    ~FolderDescriptor();
    FolderDescriptor(FolderDescriptor&& other) noexcept : fd_(other.release()), path_(std::move(other.path_)) {}
    FolderDescriptor& operator=(FolderDescriptor&& other) noexcept;
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Where the walk found the folder, every link on the way resolved;
    // empty for a descriptor made from a plain number. A link inside the
    // folder whose target climbs out of it ("..") is walked from here.
    const std::filesystem::path& path() const { return path_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

struct OpenedFolder {
    // Invalid when the folder was refused.
    FolderDescriptor folder;
    // The last level is a folder every user may write to whose sticky bit
    // keeps each user's names their own (such as /tmp); only with
    // FolderWalk::shared_last_level.
    bool shared = false;
    // Why it was refused, for the user (no path at its front); a level
    // other than the one asked for (one above it, or one a link led to) is
    // named in it.
    std::string error;
};

struct FolderWalk {
    // Missing levels are made, readable and writable by the user alone, but
    // only inside a level of the user's own that nobody else may write to:
    // never in a shared folder such as /tmp, nor in root's folders for a
    // root run with a user's environment. Nothing is made where a refused
    // link points.
    bool make_missing = false;
    // The last level may be a shared sticky folder (see OpenedFolder::shared)
    // that belongs to the user or to root, as well as a folder of the user's
    // own.
    bool shared_last_level = false;
};

// Walks the absolute path `folder` from "/": every level must be a folder
// that belongs to the effective user or to root, and that nobody else may
// write to unless it is sticky; the last level must be the effective user's
// own and writable by nobody else. A link on the way, the last level
// included, is followed as the kernel's protected_symlinks would: it
// belongs to root or to the user, and so does the folder holding it, which
// nobody else may write to unless it is sticky; in a sticky folder others
// may write to, the link must be the user's or that folder's owner's. Its
// target is walked with the same checks: an absolute one from "/", a
// relative one from the folder holding the link, a ".." in it going back up
// one level of the walk (never by name). More than 40 links in one walk are
// refused, as the kernel refuses them. "." parts are skipped; a ".." part
// in `folder` itself is refused.
OpenedFolder open_own_folder(const std::filesystem::path& folder, FolderWalk walk = {});

// The folder `name` (one plain name) inside the open folder `parent`, made
// for the user alone when missing and `make` is set (in a shared sticky
// folder too: the caller chose the name), and checked as the last level of
// open_own_folder is. A link at `name` is followed by the same rule, its
// missing levels made only as open_own_folder makes them; a ".." in its
// target climbs above `parent` only when `parent` has a path (see
// FolderDescriptor::path) that still leads to it.
OpenedFolder open_own_subfolder(const FolderDescriptor& parent, std::string_view name, bool make);

}  // namespace safe_append

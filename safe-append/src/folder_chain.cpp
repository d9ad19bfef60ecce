#include "safe_append/folder_chain.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared_sticky.h"

namespace safe_append {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

// O_PATH: a level the user may pass through but not list (a home of mode
// 0711) is still walked. O_NOFOLLOW: a link at the name is opened itself,
// so that the link whose owner is checked is the link whose target is read.
constexpr int kEntryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

std::string error_text(int error) { return std::error_code(error, std::system_category()).message(); }

bool others_may_write(const struct stat& status) { return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A level the user passes through: whoever owns it or may write to it could
// rename another folder in at the next name.
std::string refused_as_a_level(const struct stat& status) {
    if (status.st_uid != ::geteuid() && status.st_uid != 0) return "belongs to another user";
    if (others_may_write(status) && (status.st_mode & S_ISVTX) == 0) return "other users may write to it";
    return {};
}

std::string refused_as_the_last(const struct stat& status) {
    if (status.st_uid != ::geteuid()) return "belongs to another user";
    if (others_may_write(status)) return "other users may write to it";
    return {};
}

bool own_and_closed(const struct stat& status) { return refused_as_the_last(status).empty(); }

// `holder`, the folder the link lies in, has passed as a level already: it
// is root's or the user's, and only a sticky one may be written by others.
// There every user may make names, so a link is trusted only from the user
// or from the folder's owner, as the kernel's protected_symlinks has it.
std::string refused_as_a_link(const struct stat& link, const struct stat& holder) {
    const uid_t user = ::geteuid();
    if (link.st_uid != user && link.st_uid != 0) return "a link of another user";
    if (others_may_write(holder) && link.st_uid != user && link.st_uid != holder.st_uid) {
        return "a link in a shared folder made by neither the user nor the folder's owner";
    }
    return {};
}

bool same_file(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// An open folder of the walk; its descriptor carries where it was found.
struct Level {
    FolderDescriptor folder;
    struct stat status {};
};

// Empty, or why the folder's descriptor cannot be a level of the walk.
std::string make_level(int fd, fs::path path, Level& level) {
    if (fd < 0) return error_text(errno);
    level.folder = FolderDescriptor(fd, std::move(path));
    if (::fstat(fd, &level.status) != 0) return error_text(errno);
    return {};
}

std::string open_root(Level& root) { return make_level(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/", root); }

// What lies at a name inside a level.
struct Entry {
    enum class Kind { folder, link, missing, other };
    Kind kind = Kind::other;
    // The folder, or the link itself.
    FolderDescriptor opened;
    struct stat status {};
    // Why it is no folder (missing, other).
    std::string error;
};

Entry open_entry(const Level& holder, const std::string& name) {
    const int fd = ::openat(holder.folder.get(), name.c_str(), kEntryFlags);
    if (fd < 0) {
        const int error = errno;
        return Entry{error == ENOENT ? Entry::Kind::missing : Entry::Kind::other, {}, {}, error_text(error)};
    }
    Entry entry{Entry::Kind::other, FolderDescriptor(fd, holder.folder.path() / name), {}, {}};
    if (::fstat(fd, &entry.status) != 0) {
        entry.error = error_text(errno);
    } else if (S_ISDIR(entry.status.st_mode)) {
        entry.kind = Entry::Kind::folder;
    } else if (S_ISLNK(entry.status.st_mode)) {
        entry.kind = Entry::Kind::link;
    } else {
        entry.error = "not a folder";
    }
    return entry;
}

// Empty, or why the target of the open link `link` cannot be read.
std::string read_target(const FolderDescriptor& link, std::string& target) {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = ::readlinkat(link.get(), "", buffer.data(), buffer.size());
    if (length < 0) return error_text(errno);
    // The kernel keeps a target shorter than PATH_MAX: a longer one is
    // refused, never cut.
    if (static_cast<std::size_t>(length) >= buffer.size()) return "a link whose target is too long";
    if (length == 0) return "a link to nothing";
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return {};
}

// The names to walk in `path`, "." and empty parts left out.
std::vector<std::string> names_in(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& part : path.relative_path()) {
        std::string name = part.string();
        if (!name.empty() && name != ".") names.push_back(std::move(name));
    }
    return names;
}

// Walks names from a first open level, a stack of the open levels kept, so
// that a ".." in a link's target goes back to the level the walk came
// through, never to whatever that name leads to now.
class Walker {
public:
    // `asked` is the path the caller asked for, named in no error (the
    // caller names it). `make_first` makes the first name when it is
    // missing, whatever the level it lies in.
    Walker(Level start, fs::path asked, bool make_missing, bool make_first = false)
        : asked_(std::move(asked)), make_missing_(make_missing), make_next_(make_first) {
        levels_.push_back(std::move(start));
    }

    // Empty, or why the walk of `names` was refused.
    std::string walk(const std::vector<std::string>& names) {
        ahead_.insert(ahead_.begin(), names.begin(), names.end());
        while (!ahead_.empty()) {
            const std::string name = std::move(ahead_.front());
            ahead_.pop_front();
            if (std::string refused = step(name); !refused.empty()) return refused;
        }
        return {};
    }

    Level& reached() { return levels_.back(); }

    // `why`, naming `where` unless it is the folder asked for.
    std::string named(const fs::path& where, const std::string& why) const {
        return where == asked_ ? why : where.string() + ": " + why;
    }

private:
    std::string step(const std::string& name) {
        if (name == "..") return climb();
        const Level& here = levels_.back();
        if (std::string refused = refused_as_a_level(here.status); !refused.empty()) {
            return named(here.folder.path(), refused);
        }
        // Only a folder of the user's own that nobody else may write to
        // gets a new level.
        const bool make = std::exchange(make_next_, false) || (make_missing_ && own_and_closed(here.status));
        const fs::path at = here.folder.path() / name;
        Entry entry = open_entry(here, name);
        if (entry.kind == Entry::Kind::missing && make) {
            // What another process made meanwhile is opened and checked as
            // any level is.
            if (::mkdirat(here.folder.get(), name.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
                return named(at, "cannot be made: " + error_text(errno));
            }
            entry = open_entry(here, name);
        }
        switch (entry.kind) {
            case Entry::Kind::folder:
                levels_.push_back(Level{std::move(entry.opened), entry.status});
                return {};
            case Entry::Kind::link:
                return follow(entry, at);
            case Entry::Kind::missing:
                if (make_missing_ && !make) {
                    return named(here.folder.path(), refused_as_the_last(here.status) + ", so nothing is made in it");
                }
                return named(at, entry.error);
            case Entry::Kind::other:
                break;
        }
        return named(at, entry.error);
    }

    // The link `link` found at `at`, in the level the walk is at.
    std::string follow(const Entry& link, const fs::path& at) {
        if (std::string refused = refused_as_a_link(link.status, levels_.back().status); !refused.empty()) {
            return named(at, refused);
        }
        if (++links_ > kMostLinks) return named(at, "too many links");
        std::string target;
        if (std::string unread = read_target(link.opened, target); !unread.empty()) return named(at, unread);
        const fs::path target_path(target);
        const std::vector<std::string> names = names_in(target_path);
        ahead_.insert(ahead_.begin(), names.begin(), names.end());
        if (!target_path.is_absolute()) return {};
        levels_.clear();
        levels_.emplace_back();
        return open_root(levels_.back());
    }

    // Back to the level the walk came through; "/" stays "/", as with the
    // kernel.
    std::string climb() {
        if (levels_.size() > 1) {
            levels_.pop_back();
            return {};
        }
        if (levels_.front().folder.path() == "/") return {};
        if (std::string refused = reopen_levels_above(); !refused.empty()) return refused;
        levels_.pop_back();
        return {};
    }

    // The walk began in a folder opened earlier: the levels above it are
    // walked again from "/", as checked as ever, and must still lead to that
    // very folder.
    std::string reopen_levels_above() {
        const Level& start = levels_.front();
        const fs::path& path = start.folder.path();
        if (!path.is_absolute()) return "a link climbs (\"..\") out of a folder whose path is unknown";
        Level root;
        if (std::string failed = open_root(root); !failed.empty()) return named("/", failed);
        Walker from_root(std::move(root), asked_, false);
        from_root.links_ = links_;
        if (std::string refused = from_root.walk(names_in(path)); !refused.empty()) return refused;
        if (!same_file(from_root.reached().status, start.status)) {
            return named(path, "no longer the folder at that path, so a link in it cannot climb out (\"..\")");
        }
        links_ = from_root.links_;
        levels_ = std::move(from_root.levels_);
        return {};
    }

    std::vector<Level> levels_;
    std::deque<std::string> ahead_;
    fs::path asked_;
    bool make_missing_;
    bool make_next_;
    int links_ = 0;
};

OpenedFolder refused_folder(std::string error) { return OpenedFolder{FolderDescriptor(), false, std::move(error)}; }

}  // namespace

FolderDescriptor::~FolderDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
        path_ = std::move(other.path_);
    }
    return *this;
}

OpenedFolder open_own_folder(const std::filesystem::path& folder, FolderWalk walk) {
    if (!folder.is_absolute()) return refused_folder("not an absolute path");
    // "/." or "//" at the end names the same folder: its last real name is
    // still opened and checked as the last level.
    const std::vector<std::string> names = names_in(folder);
    fs::path asked = "/";
    for (const std::string& name : names) {
        if (name == "..") return refused_folder("names a parent folder (\"..\")");
        asked /= name;
    }
    Level root;
    if (std::string failed = open_root(root); !failed.empty()) return refused_folder("/: " + failed);
    Walker walker(std::move(root), asked, walk.make_missing);
    if (std::string refused = walker.walk(names); !refused.empty()) return refused_folder(refused);
    Level& last = walker.reached();
    if (walk.shared_last_level && is_shared_sticky(last.status) && refused_as_a_level(last.status).empty()) {
        return OpenedFolder{std::move(last.folder), true, {}};
    }
    if (std::string refused = refused_as_the_last(last.status); !refused.empty()) {
        return refused_folder(walker.named(last.folder.path(), refused));
    }
    return OpenedFolder{std::move(last.folder), false, {}};
}

OpenedFolder open_own_subfolder(const FolderDescriptor& parent, std::string_view name, bool make) {
    const std::string plain(name);
    if (plain.empty() || plain == "." || plain == ".." || plain.find('/') != std::string::npos) {
        return refused_folder("not one plain folder name");
    }
    Level start;
    if (std::string failed = make_level(::fcntl(parent.get(), F_DUPFD_CLOEXEC, 0), parent.path(), start);
        !failed.empty()) {
        return refused_folder(failed);
    }
    Walker walker(std::move(start), parent.path() / plain, make, make);
    if (std::string refused = walker.walk({plain}); !refused.empty()) return refused_folder(refused);
    Level& last = walker.reached();
    if (std::string refused = refused_as_the_last(last.status); !refused.empty()) {
        return refused_folder(walker.named(last.folder.path(), refused));
    }
    return OpenedFolder{std::move(last.folder), false, {}};
}

}  // namespace safe_append

#include "safe_append/folder_chain.h"

#include <cerrno>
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

// O_PATH: a level the user may pass through but not list (a home of mode
// 0711) is still walked. O_NOFOLLOW with O_DIRECTORY: a link at the name
// fails the open instead of being followed.
constexpr int kLevelFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

struct Level {
    FolderDescriptor folder;
    struct stat status {};
    std::string error;
    bool missing = false;
};

Level failed(std::string error, bool missing = false) {
    return Level{FolderDescriptor(), {}, std::move(error), missing};
}

Level open_level(int parent, const char* name) {
    FolderDescriptor folder(::openat(parent, name, kLevelFlags));
    if (!folder.valid()) {
        const int error = errno;
        // A link, a file or a FIFO at the name.
        if (error == ENOTDIR || error == ELOOP) return failed("not a folder");
        return failed(error_text(error), error == ENOENT);
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) return failed(error_text(errno));
    return Level{std::move(folder), status, {}};
}

// Opens `name` in `parent`, first making it when it is missing and `make`.
Level open_or_make_level(int parent, const std::string& name, bool make) {
    Level level = open_level(parent, name.c_str());
    if (!level.missing || !make) return level;
    if (::mkdirat(parent, name.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        return failed("cannot be made: " + error_text(errno));
    }
    return open_level(parent, name.c_str());
}

OpenedFolder refused_folder(std::string error) { return OpenedFolder{FolderDescriptor(), false, std::move(error)}; }

}  // namespace

FolderDescriptor::~FolderDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

OpenedFolder open_own_folder(const std::filesystem::path& folder, FolderWalk walk) {
    if (!folder.is_absolute()) return refused_folder("not an absolute path");
    std::vector<std::string> names;
    for (const auto& part : folder.relative_path()) {
        std::string name = part.string();
        if (name == "..") return refused_folder("names a parent folder (\"..\")");
        // "/." or "//" at the end names the same folder: its last real name
        // is still opened without following a link.
        if (!name.empty() && name != ".") names.push_back(std::move(name));
    }
    Level level = open_level(AT_FDCWD, "/");
    std::filesystem::path walked = "/";
    for (const std::string& name : names) {
        if (!level.folder.valid()) return refused_folder(walked.string() + ": " + level.error);
        if (std::string refused = refused_as_a_level(level.status); !refused.empty()) {
            return refused_folder(walked.string() + ": " + refused);
        }
        // Only a folder of the user's own that nobody else may write to
        // gets a new level.
        const bool make = walk.make_missing && own_and_closed(level.status);
        Level next = open_or_make_level(level.folder.get(), name, make);
        if (next.missing && walk.make_missing && !make) {
            return refused_folder(walked.string() + ": " + refused_as_the_last(level.status) + ", so nothing is made in it");
        }
        level = std::move(next);
        walked /= name;
    }
    if (!level.folder.valid()) return refused_folder(level.error);
    if (walk.shared_last_level && is_shared_sticky(level.status) && refused_as_a_level(level.status).empty()) {
        return OpenedFolder{std::move(level.folder), true, {}};
    }
    if (std::string refused = refused_as_the_last(level.status); !refused.empty()) return refused_folder(refused);
    return OpenedFolder{std::move(level.folder), false, {}};
}

OpenedFolder open_own_subfolder(const FolderDescriptor& parent, std::string_view name, bool make) {
    const std::string plain(name);
    if (plain.empty() || plain == "." || plain == ".." || plain.find('/') != std::string::npos) {
        return refused_folder("not one plain folder name");
    }
    Level level = open_or_make_level(parent.get(), plain, make);
    if (!level.folder.valid()) return refused_folder(level.error);
    if (std::string refused = refused_as_the_last(level.status); !refused.empty()) return refused_folder(refused);
    return OpenedFolder{std::move(level.folder), false, {}};
}

}  // namespace safe_append

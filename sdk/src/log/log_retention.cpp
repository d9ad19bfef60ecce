#include "log/log_retention.h"

#include "log/log_path_config.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VideoConsoleCore {

namespace {

struct LogEntry {
    std::string name;
    timespec changed;
};

bool newerThan(const LogEntry& a, const LogEntry& b) {
    if (a.changed.tv_sec != b.changed.tv_sec) {
        return a.changed.tv_sec > b.changed.tv_sec;
    }
    if (a.changed.tv_nsec != b.changed.tv_nsec) {
        return a.changed.tv_nsec > b.changed.tv_nsec;
    }
    return a.name > b.name;
}

// Only the whole form the library names its logs with: a file that merely
// begins and ends the same way is someone else's.
bool isLogName(std::string_view name, std::string_view prefix, std::string_view extension) {
    if (name.size() < prefix.size() + extension.size() || !name.starts_with(prefix) || !name.ends_with(extension)) {
        return false;
    }
    return isLogTimestamp(name.substr(prefix.size(), name.size() - prefix.size() - extension.size()));
}

// Every log file of the user's own in the open folder but `current`.
std::vector<LogEntry> otherLogFiles(DIR* folder, std::string_view current, std::string_view prefix,
                                    std::string_view extension) {
    std::vector<LogEntry> found;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name == current || !isLogName(name, prefix, extension)) {
            continue;
        }
        struct stat info {};
        // Never through a link: a link named like a log is not a log.
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        found.push_back(LogEntry{std::string(name), info.st_mtim});
    }
    return found;
}

} // namespace

void removeOldLogFiles(const safe_append::FolderDescriptor& logFolder, const std::filesystem::path& logFile,
                       std::string_view prefix, std::string_view extension, std::size_t keep) noexcept {
    try {
        if (keep == 0) {
            return;
        }
        // The folder the log was opened in, whatever its path names now.
        const int fd = ::openat(logFolder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), ::closedir);
        if (!folder) {
            ::close(fd);
            return;
        }
        std::vector<LogEntry> others = otherLogFiles(folder.get(), logFile.filename().native(), prefix, extension);
        std::sort(others.begin(), others.end(), newerThan);
        for (std::size_t i = keep - 1; i < others.size(); ++i) {
            // Removes the name itself; should it have become a link since it
            // was looked at, the link goes, never what it points to.
            ::unlinkat(fd, others[i].name.c_str(), 0);
        }
    } catch (...) {
        // Out of memory while listing: the old logs stay.
    }
}

} // namespace VideoConsoleCore

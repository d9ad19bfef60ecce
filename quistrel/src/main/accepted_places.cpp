#include "main/accepted_places.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

#include "safe_append/folder_chain.h"
#include "safe_append/own_folders.h"

namespace quistrel {
namespace {

namespace fs = std::filesystem;

bool missing(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// The nearest level of `folder` that is there: `folder` itself unless it is
// missing.
fs::path nearest_present(const fs::path& folder) {
    fs::path level = folder;
    while (level != level.parent_path() && missing(level)) level = level.parent_path();
    return level;
}

bool names_a_parent(const fs::path& folder) {
    return std::any_of(folder.begin(), folder.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace

std::optional<std::string> refused_by_the_walk(const fs::path& folder, bool shared) {
    const auto opened = safe_append::open_own_folder(folder, {.shared_last_level = shared});
    if (opened.folder.valid()) return std::nullopt;
    // A "..", which the walk refuses, could climb anywhere once the missing
    // level before it is made.
    if (!folder.is_absolute() || names_a_parent(folder)) return opened.error;
    const fs::path present = nearest_present(folder);
    if (present == folder) return opened.error;
    const auto holder = safe_append::open_own_folder(present);
    if (holder.folder.valid()) return std::nullopt;
    // The walk names a level other than the one asked for at the front of
    // its reason.
    const std::string where = holder.error.starts_with('/') ? std::string() : present.string() + ": ";
    return where + holder.error + ", so nothing is made in it";
}

fs::path accepted_home() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0' && !refused_by_the_walk(home)) return home;
    const fs::path own = safe_append::password_database_home();
    if (!own.empty() && !refused_by_the_walk(own)) return own;
    return {};
}

}  // namespace quistrel

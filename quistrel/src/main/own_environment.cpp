#include "main/own_environment.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "safe_append/own_folders.h"

namespace quistrel {
namespace {

constexpr const char* kXdgFolderVariables[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                               "XDG_CONFIG_HOME", "XDG_STATE_HOME"};

// Judged, as safe_append::shared_sticky_folder judges it, by the folder a
// link leads to.
bool owned_by_root_or_self(const std::filesystem::path& folder) {
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && (status.st_uid == 0 || status.st_uid == ::geteuid());
}

// The temporary folder may be one every user shares, such as /tmp: only
// per-user names are made there. Another user's shared folder is still
// theirs: they may take those names first or remove what root made there.
bool another_users_temporary_folder(const char* value) {
    const std::filesystem::path folder(value);
    if (!folder.is_absolute()) return false;
    if (safe_append::shared_sticky_folder(folder)) return !owned_by_root_or_self(folder);
    return safe_append::belongs_to_another_user(folder);
}

// A home or XDG folder gets fixed names (".cache", "fontconfig"), which
// another user may have made first in a shared folder.
bool not_own_place(const char* value) {
    const std::filesystem::path folder(value);
    return folder.is_absolute() && !safe_append::own_place(folder);
}

}  // namespace

void keep_to_own_places() {
    const char* temporary = std::getenv("TMPDIR");
    if (temporary != nullptr && another_users_temporary_folder(temporary)) ::unsetenv("TMPDIR");
    for (const char* variable : kXdgFolderVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && not_own_place(value)) ::unsetenv(variable);
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && not_own_place(home)) {
        const auto own = safe_append::own_home();
        if (own.empty()) {
            ::unsetenv("HOME");
        } else {
            ::setenv("HOME", own.c_str(), 1);
        }
    }
}

}  // namespace quistrel

#include "main/own_environment.h"

#include <cstdlib>
#include <filesystem>

#include "safe_append/own_folders.h"

namespace quistrel {
namespace {

constexpr const char* kFolderVariables[] = {"TMPDIR",        "XDG_RUNTIME_DIR", "XDG_CACHE_HOME",
                                            "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};

bool another_users_place(const char* value) {
    const std::filesystem::path folder(value);
    return folder.is_absolute() && !safe_append::shared_sticky_folder(folder) &&
           safe_append::belongs_to_another_user(folder);
}

}  // namespace

void keep_to_own_places() {
    for (const char* variable : kFolderVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && another_users_place(value)) ::unsetenv(variable);
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && another_users_place(home)) {
        const auto own = safe_append::own_home();
        if (own.empty()) {
            ::unsetenv("HOME");
        } else {
            ::setenv("HOME", own.c_str(), 1);
        }
    }
}

}  // namespace quistrel

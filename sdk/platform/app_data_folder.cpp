#include "platform/app_data_folder.h"

#include <cstdlib>
#include <optional>
#include <system_error>

#include "safe_append/folder_chain.h"
#include "safe_append/own_folders.h"

namespace telvoran::platform {

namespace {
// APPDATA is taken as it is given, relative too, unless it names no place
// of the user's own (root started with a user's environment, a folder every
// user shares).
std::optional<std::filesystem::path> appDataFromEnvironment() {
    const char* value = std::getenv("APPDATA");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(value, error);
    if (error || !safe_append::own_place(absolute)) {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}
} // namespace

std::filesystem::path appDataFolder() {
    if (auto appData = appDataFromEnvironment()) {
        return *appData;
    }
    // A relative one is ignored, as the XDG base directory rules ask: it
    // would name a different folder in every working folder.
    if (auto xdg = safe_append::own_absolute_env("XDG_DATA_HOME")) {
        return *xdg;
    }
    if (const std::filesystem::path home = safe_append::own_home(); !home.empty()) {
        return home / ".local" / "share";
    }
    return {};
}

void makeXdgDataFolder() {
    if (appDataFromEnvironment()) {
        return;
    }
    const std::filesystem::path folder = appDataFolder();
    if (folder.is_absolute()) {
        safe_append::open_own_folder(folder, {.make_missing = true});
    }
}

} // namespace telvoran::platform

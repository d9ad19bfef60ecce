#include "platform/app_data_folder.h"

#include <cstdlib>

#include <sys/stat.h>

namespace telvoran::platform {

namespace {
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

// A relative one is ignored, as the XDG base directory rules ask: it would
// name a different folder in every working folder.
const char* absoluteEnv(const char* name) {
    const char* value = nonEmptyEnv(name);
    return (value != nullptr && value[0] == '/') ? value : nullptr;
}
} // namespace

std::filesystem::path appDataFolder() {
    if (const char* appData = nonEmptyEnv("APPDATA")) {
        return appData;
    }
    if (const char* xdg = absoluteEnv("XDG_DATA_HOME")) {
        return xdg;
    }
    if (const char* home = absoluteEnv("HOME")) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return {};
}

void makeXdgDataFolder() {
    if (nonEmptyEnv("APPDATA") != nullptr) {
        return;
    }
    const std::filesystem::path folder = appDataFolder();
    if (!folder.is_absolute()) {
        return;
    }
    std::filesystem::path level;
    for (const auto& part : folder) {
        level /= part;
        ::mkdir(level.c_str(), 0700);
    }
}

} // namespace telvoran::platform

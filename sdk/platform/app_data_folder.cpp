#include "platform/app_data_folder.h"

#include <cstdlib>

namespace telvoran::platform {

namespace {
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}
} // namespace

std::filesystem::path appDataFolder() {
    if (const char* appData = nonEmptyEnv("APPDATA")) {
        return appData;
    }
    if (const char* xdg = nonEmptyEnv("XDG_DATA_HOME")) {
        return xdg;
    }
    if (const char* home = nonEmptyEnv("HOME")) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return {};
}

} // namespace telvoran::platform

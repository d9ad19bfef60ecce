#pragma once
#include <filesystem>

namespace telvoran::platform {

// The per-user application data folder: APPDATA when set, else
// XDG_DATA_HOME, else ~/.local/share. Empty when none of them is known.
std::filesystem::path appDataFolder();

} // namespace telvoran::platform

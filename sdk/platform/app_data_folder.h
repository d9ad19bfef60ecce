#pragma once
#include <filesystem>

namespace telvoran::platform {

// The per-user application data folder: APPDATA when set, else
// XDG_DATA_HOME, else ~/.local/share; XDG_DATA_HOME and HOME count only when
// they are absolute paths. Empty when none of them is known.
std::filesystem::path appDataFolder();

// Makes the data folder when it comes from XDG_DATA_HOME or HOME and is
// missing (a new account often has no ~/.local/share yet), each missing level
// readable by its user alone, as the XDG base directory rules ask. An APPDATA
// folder is taken as it is; failures are left to whoever writes there.
void makeXdgDataFolder();

} // namespace telvoran::platform

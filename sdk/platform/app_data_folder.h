#pragma once
#include <filesystem>

namespace telvoran::platform {

// The per-user application data folder: APPDATA when set, else
// XDG_DATA_HOME, else ~/.local/share; XDG_DATA_HOME and HOME count only when
// they are absolute paths. A variable that names no place of the user's own
// (safe_append::own_place: root started with a user's environment, a folder
// every user shares) is passed over, and the home is then the one the
// password database gives. Empty when none is known.
std::filesystem::path appDataFolder();

// Makes the data folder when it comes from XDG_DATA_HOME or the home and is
// missing (a new account often has no ~/.local/share yet), each missing level
// readable by its user alone, as the XDG base directory rules ask, and only
// inside a folder of the user's own (safe_append::open_own_folder). An
// APPDATA folder is taken as it is; failures are left to whoever writes
// there.
void makeXdgDataFolder();

} // namespace telvoran::platform

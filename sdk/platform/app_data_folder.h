#pragma once
#include <filesystem>

namespace telvoran::platform {

// The per-user application data folder: APPDATA when set, else
// XDG_DATA_HOME, else ~/.local/share; XDG_DATA_HOME and HOME count only when
// they are absolute paths. A variable that names another user's place (root
// started with that user's environment) is passed over, and the home is
// then the one the password database gives. Empty when none is known.
std::filesystem::path appDataFolder();

// Makes the data folder when it comes from XDG_DATA_HOME or the home and is
// missing (a new account often has no ~/.local/share yet), each missing level
// readable by its user alone, as the XDG base directory rules ask, and only
// inside a folder of the user's own. An APPDATA folder is taken as it is;
// failures are left to whoever writes there.
void makeXdgDataFolder();

} // namespace telvoran::platform

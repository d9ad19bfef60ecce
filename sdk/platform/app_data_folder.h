#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "safe_append/folder_chain.h"

namespace telvoran::platform {

// One place the per-user application data folder may be.
struct DataFolderChoice {
    // As given: an APPDATA folder may be relative to the working folder.
    std::filesystem::path folder;
    // What named it, for the user: "APPDATA", "XDG_DATA_HOME" or "the user's
    // data folder".
    std::string origin;
    // Made when missing (XDG_DATA_HOME, ~/.local/share); an APPDATA folder is
    // the caller's to make.
    bool madeWhenMissing = false;
    // Why it is no choice, when the user set something that is refused;
    // empty for a choice to try.
    std::string refused;
};

// The data folder choices in the order they are tried: APPDATA as given
// (relative too), XDG_DATA_HOME when an absolute path, ~/.local/share with
// the home of safe_append::own_home. A variable that is set but names no
// place of the user's own (safe_append::own_place: root started with a
// user's environment, a folder every user shares), and an XDG_DATA_HOME that
// is not absolute (it would name another folder in every working folder),
// is kept with the reason it is refused, so that the user can learn why it
// was passed over; an unset or empty variable is no choice at all. A folder
// named twice is tried once.
std::vector<DataFolderChoice> dataFolderChoices();

// Opens the choice's folder with safe_append::open_own_folder. An XDG data
// folder or ~/.local/share that is missing (a new account often has none
// yet) is made first, each missing level readable by its user alone as the
// XDG base directory rules ask, and only inside a folder of the user's own.
safe_append::OpenedFolder openDataFolder(const DataFolderChoice& choice);

} // namespace telvoran::platform

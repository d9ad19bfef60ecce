#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "safe_append/folder_chain.h"

namespace quistrel {

// Where the program's log goes, and the folders passed over on the way.
struct TemporaryFolderChoice {
    // The folder, or the line that names every folder tried.
    capture_card::Expected<std::filesystem::path, std::string> folder;
    // The chosen folder, opened as it was checked: its files are opened
    // relative to it.
    safe_append::FolderDescriptor descriptor;
    // One line for each folder passed over: which one, and why.
    std::vector<std::string> passed_over;
};

// What the chooser does with each folder it finds (open the log there): why
// the folder cannot be used after all, so that the next choice is tried, or
// nullopt when it is taken.
using FolderUse =
    std::function<std::optional<std::string>(const std::filesystem::path&, const safe_append::FolderDescriptor&)>;

// The first of these that is a folder the effective user owns and nobody
// else may write to, reached through no level another user could change and
// through a link only where the kernel's protected_symlinks would trust it
// (safe_append::open_own_folder), and that `use` takes:
// 1. $TMPDIR, when an absolute path; a folder every user may write to with
//    the sticky bit (such as /tmp) stands for "quistrel-<uid>" inside it;
// 2. $XDG_RUNTIME_DIR, when an absolute path;
// 3. "quistrel-<uid>" in `shared_folder`, made for the user alone;
// 4. "quistrel" in $XDG_CACHE_HOME, then in ~/.cache, made for the user
//    alone, each only when it is the user's own place (~ the home of
//    accepted_home, as HOME is left for the window toolkit);
// 5. a new folder of an unguessable name in `shared_folder` (mkdtemp), which
//    nobody can take in advance.
// A variable that names another user's place (a root run with a user's
// environment) is passed over, and nothing is made inside another user's
// folder or in a shared one, but for the user's own names: nothing another
// user makes stops the program while the disk can hold a new folder.
TemporaryFolderChoice user_temporary_folder(const std::filesystem::path& shared_folder = "/tmp",
                                            const FolderUse& use = {});

}  // namespace quistrel

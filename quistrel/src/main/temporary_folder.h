#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/expected.h"

namespace quistrel {

// Where the program's log goes, and the folders passed over on the way.
struct TemporaryFolderChoice {
    // The folder, or the line that names every folder tried.
    capture_card::Expected<std::filesystem::path, std::string> folder;
    // One line for each folder passed over: which one, and why.
    std::vector<std::string> passed_over;
};

// The first of these that is a real folder the effective user owns and
// nobody else may write to (a link is never followed):
// 1. $TMPDIR, when an absolute path; a folder every user may write to with
//    the sticky bit (such as /tmp) stands for "quistrel-<uid>" inside it;
// 2. $XDG_RUNTIME_DIR, when an absolute path;
// 3. "quistrel-<uid>" in `shared_folder`, made for the user alone;
// 4. "quistrel" in the user's cache folder ($XDG_CACHE_HOME, else
//    ~/.cache), made for the user alone: no other user can take that name.
// A variable that names another user's place (a root run with a user's
// environment) is passed over, and nothing is made inside another user's
// folder: every other user can make a name in /tmp first, so nothing they
// make there stops the program while a later choice is left.
TemporaryFolderChoice user_temporary_folder(const std::filesystem::path& shared_folder = "/tmp");

}  // namespace quistrel

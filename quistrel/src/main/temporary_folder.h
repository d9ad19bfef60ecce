#pragma once

#include <filesystem>
#include <string>

#include "common/expected.h"

namespace quistrel {

// The user's own temporary folder, where the program's log goes:
// - $TMPDIR when it is an absolute path, as the user asked for it;
// - else $XDG_RUNTIME_DIR when it is an absolute path to a folder of the
//   user's own that nobody else may write to;
// - else "quistrel-<uid>" in `shared_folder`, made for the user alone and
//   used only when it is a real folder of the user's own that nobody else
//   may write to.
// /tmp itself is every user's: a log there would lock out whoever starts the
// program second. The error says why no folder can be used.
capture_card::Expected<std::filesystem::path, std::string> user_temporary_folder(
    const std::filesystem::path& shared_folder = "/tmp");

}  // namespace quistrel

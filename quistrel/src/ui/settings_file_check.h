#pragma once

#include <filesystem>
#include <optional>

namespace quistrel::ui {

// Whether "setting.cfg" in the program's folder is a regular file the library
// can read within its size limit; when not, an error record names the path
// and why. A settings file the library cannot read would leave it without its
// settings, and the window would then say that no card was found: the user is
// sent to the files, not the cables.
bool settings_file_usable(const std::optional<std::filesystem::path>& program_folder);

}  // namespace quistrel::ui

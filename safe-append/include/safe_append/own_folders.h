#pragma once
// Which folders belong to the user who runs the program. A program started
// by root with a user's environment (`sudo -E`, `su -m`) must not make or
// write anything in that user's folders, and a folder every user may write
// to, or one another user made, must never hold a file of ours.
#include <filesystem>
#include <optional>
#include <string>

namespace safe_append {

// Each of these judges a link by the place it leads to; whether the link
// itself may be followed is for the folder walk (open_own_folder) to say.

// Whether `path`, or the nearest folder above it that exists when it does
// not, belongs to the effective user and is no shared sticky folder: only
// such a place is the user's to make folders in. A missing folder in /tmp
// is nobody's own, not even root's, who owns /tmp.
bool own_place(const std::filesystem::path& path);

// The environment variable's value when it is an absolute path and the
// effective user's own place (see own_place); nullopt otherwise, and for an
// unset or empty variable.
std::optional<std::filesystem::path> own_absolute_env(const char* variable);

// The home the password database gives for the effective user (as a plain
// `sudo` sets it), unchecked; empty when it gives none, or no absolute path.
std::filesystem::path password_database_home();

// The effective user's home folder: $HOME when own_absolute_env accepts it,
// else the home the password database gives for the effective user (as a
// plain `sudo` sets it); empty when neither is known.
std::filesystem::path own_home();

}  // namespace safe_append

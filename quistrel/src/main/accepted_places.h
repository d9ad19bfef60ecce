#pragma once
// Which places the folder walk (safe_append::open_own_folder) accepts as the
// user's own. A path is judged as the walk judges it, each link on the way
// included, never by where a link led once: a path whose every link the
// walk trusts leads to the same place when the window toolkit or the
// library resolves it again later, whatever other users do to their links
// meanwhile.
#include <filesystem>
#include <optional>
#include <string>

namespace quistrel {

// Why the walk refuses `folder`, for the user; nullopt when it accepts it.
// Missing levels at its end are accepted where the walk would make them,
// inside a folder of the user's own that nobody else may write to, where
// nobody but the user can make them first. With `shared`, a folder every
// user shares (such as /tmp) that belongs to root or to the user is
// accepted as well.
std::optional<std::string> refused_by_the_walk(const std::filesystem::path& folder, bool shared = false);

// The user's home: $HOME when the walk accepts it, else the home the
// password database gives when the walk accepts that one; empty when
// neither.
std::filesystem::path accepted_home();

}  // namespace quistrel

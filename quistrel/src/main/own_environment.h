#pragma once

namespace quistrel {

// Started by root with a user's environment (`sudo -E`, `su -m`), the window
// toolkit and the libraries under it would make their folders (the toolkit's
// runtime folder, font caches) root-owned among that user's files, and the
// user's later runs would trip over them; beside another user, a link of his
// would lead them into his folders. So the environment they see names only
// places the folder walk accepts (accepted_places.h), each link on the way
// included: TMPDIR (a shared sticky one of root's or the user's, such as
// /tmp, too: only per-user names are made there) and the XDG folder
// variables are unset when the walk refuses them, and HOME becomes the home
// the password database gives, as a plain `sudo` leaves it, or is unset
// when the walk refuses that one too. An XDG_DATA_HOME unset here, one of
// the SDK's data folders, is named on standard error as the SDK names those
// it passes over ("quistrel: /tmp (XDG_DATA_HOME) passed over: belongs to
// another user"). An empty variable counts as unset and stays. Call before
// any thread starts.
void keep_to_own_places();

}  // namespace quistrel

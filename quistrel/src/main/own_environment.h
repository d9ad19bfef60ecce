#pragma once

namespace quistrel {

// Started by root with a user's environment (`sudo -E`, `su -m`), the window
// toolkit and the libraries under it would make their folders (the toolkit's
// runtime folder, font caches) root-owned among that user's files, and the
// user's later runs would trip over them. A variable among TMPDIR and the XDG
// folders that names another user's place is unset, and such a HOME becomes
// the effective user's own from the password database, as a plain `sudo`
// leaves them. A folder every user shares (such as /tmp) is kept: only
// per-user names are made there. Call before any thread starts.
void keep_to_own_places();

}  // namespace quistrel

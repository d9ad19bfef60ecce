#pragma once

namespace quistrel {

// Started by root with a user's environment (`sudo -E`, `su -m`), the window
// toolkit and the libraries under it would make their folders (the toolkit's
// runtime folder, font caches) root-owned among that user's files, and the
// user's later runs would trip over them. An XDG folder variable that names
// no place of the effective user's own (safe_append::own_place: another
// user's folder, or a folder every user shares such as /tmp, where another
// user may have made ".cache" first) is unset, and such a HOME becomes the
// effective user's own from the password database, as a plain `sudo` leaves
// them. TMPDIR is unset only when it names another user's place: a shared
// sticky one that belongs to root or to the effective user, such as /tmp, is
// kept, since only per-user names are made there; one that belongs to
// another user is theirs like any other of their folders. Call before any
// thread starts.
void keep_to_own_places();

}  // namespace quistrel

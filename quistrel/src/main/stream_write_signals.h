#pragma once

namespace quistrel {

// Lets SIGPIPE and SIGXFSZ end nothing, for the whole process, while the
// programs it starts get them at their default; called first, before
// any thread starts or anything is written, so that no write by any thread
// (the library's console lines, the toolkit's, ours) comes before it. A
// write to a pipe whose reader has gone (a terminal's `| tee` ended by
// Ctrl-C, a dropped ssh session) or past the file-size limit then fails with
// EPIPE or EFBIG and is dropped by whoever wrote it, instead of ending the
// process in the middle of a firmware update and leaving the card
// half-written.
void ignore_stream_write_signals();

}  // namespace quistrel

#pragma once
// The signals that would end the process by their default action but must
// not cut a firmware update short: a card left half-written stays in its
// boot loader. Each of them is answered as SIGTERM is.
#include <string>
#include <vector>

namespace quistrel::ui {

// Every catchable signal whose default action ends the process and that
// reports no fault of the program itself: SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT,
// SIGXCPU and SIGRTMIN to SIGRTMAX. SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP and SIGSYS end the process by their default action (once
// the console file has a crash's last words: log/last_words.h); SIGPIPE and
// SIGXFSZ belong to the writes (stream_write_signals.h).
const std::vector<int>& answered_signals();

// The signal's usual name: "SIGQUIT", "SIGUSR1", "SIGRTMIN", "SIGRTMIN+3",
// "SIGRTMAX-2", "SIGRTMAX"; "signal N" for one without a name.
std::string signal_name(int signal);

// Catches every answered signal from now on, for the whole process, but one
// that is ignored when this is called (under `nohup`, SIGHUP; in a job a
// script starts with `&`, SIGINT and SIGQUIT): that one stays ignored.
// Call it before any thread starts and before anything is written. Until
// the window listens (listen_for_answered_signals) no update can run, and an
// answered signal ends the process by its default action, but for SIGQUIT
// and SIGXCPU, whose default writes a core file: they end it as SIGTERM
// does.
// False, with every disposition left as it was, when no socket could be
// made for the window to hear them on. A second call does nothing and
// returns the first call's result.
bool catch_answered_signals();

// From now on every answered signal is written, as one byte holding its
// number, to a socket whose reading end this returns (non-blocking,
// close-on-exec), for the window's thread to answer; -1 when
// catch_answered_signals failed. A signal that comes while nobody reads is
// dropped: the program is ending then, once any update has finished.
int listen_for_answered_signals();

}  // namespace quistrel::ui

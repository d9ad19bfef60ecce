#pragma once
// A crash's last words: what standard error took just before a fault signal
// (the runtime's line on an exception nobody caught, then abort(); a failed
// assertion; SIGSEGV) is still in the console relay's pipe when the signal
// would end the process, and would die with it. The handler of the fault
// signals asks the relay's thread, which alone reads the pipe and writes the
// file, to copy what the pipe holds, so the file keeps its order; it waits
// for that 2 s at most, then ends the process by the signal's default action
// (its status, its core file). Only async-signal-safe calls are made there.
// These are the relay's own (console_relay.cpp).
#include <cstdint>

namespace capture_card::logging::last_words {

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS for
// the whole process, once, on an alternate stack for the calling thread
// when it has none (a stack overflow there is then caught too). Returns the
// descriptor (non-blocking) that becomes readable when a handler asks for a
// copy; -1, with nothing caught, when no pipe could be made for it.
int catch_fault_signals();

// The relay copies from now on: a handler asks its thread and waits. Called
// before standard error goes to the pipe.
void relay_started();
// Called on the relay's thread when it begins, so that a fault of that
// thread itself does not wait for it.
void on_the_relay_thread();
// The relay's thread is done with its pipe: no handler waits any more.
void relay_ended();

// Empties the readable descriptor and returns the number of the last copy
// asked for; the relay's thread then copies what its pipe holds and calls
// copied_up_to with that number.
std::uint64_t take_copy_requests(int requests);
void copied_up_to(std::uint64_t request);

}  // namespace capture_card::logging::last_words

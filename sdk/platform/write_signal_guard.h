#pragma once
// The library is a guest in its caller's process: none of its own writes may
// end that process, whatever the caller made of SIGPIPE and SIGXFSZ. While
// a guard lives, both are blocked in its thread; one that a write raised
// meanwhile (pending at the end, not at the start) is taken back when the
// guard ends. The write itself then fails with EPIPE or EFBIG alone, and the
// caller's mask and its own pending signals are as they were.
#include <signal.h>

namespace telvoran::platform {

class WriteSignalGuard {
public:
    WriteSignalGuard();
    ~WriteSignalGuard();
    WriteSignalGuard(const WriteSignalGuard&) = delete;
    WriteSignalGuard& operator=(const WriteSignalGuard&) = delete;

private:
    sigset_t m_callerMask;
    sigset_t m_pendingBefore;
};

} // namespace telvoran::platform

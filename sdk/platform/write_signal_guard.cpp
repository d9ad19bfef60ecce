#include "platform/write_signal_guard.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>

namespace telvoran::platform {

namespace {
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

sigset_t writeSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kWriteSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// A write raises its signal at the writing thread, and a wait takes such a
// signal back before one sent to the whole process.
void takeBack(int signal) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    const timespec noWait{};
    while (::sigtimedwait(&only, nullptr, &noWait) < 0 && errno == EINTR) {
    }
}
} // namespace

WriteSignalGuard::WriteSignalGuard() {
    const sigset_t writeSignals = writeSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &writeSignals, &m_callerMask);
    ::sigpending(&m_pendingBefore);
}

WriteSignalGuard::~WriteSignalGuard() {
    // The write's own error is what its caller reads next.
    const int writeError = errno;
    sigset_t pendingNow;
    ::sigpending(&pendingNow);
    for (const int signal : kWriteSignals) {
        if (sigismember(&pendingNow, signal) == 1 && sigismember(&m_pendingBefore, signal) == 0) {
            takeBack(signal);
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &m_callerMask, nullptr);
    errno = writeError;
}

} // namespace telvoran::platform

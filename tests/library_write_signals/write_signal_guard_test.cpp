// The guard around the library's writes leaves the caller's signals as they
// were: its mask, a SIGPIPE of its own already pending, its handler, which
// a signal the library's write raised never reaches.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>

#include "platform/write_signal_guard.h"

namespace {

std::atomic<int> g_handled{0};
extern "C" void countSignal(int) { ++g_handled; }

bool isBlocked(int signal) {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

bool isPending(int signal) {
    sigset_t pending;
    ::sigpending(&pending);
    return sigismember(&pending, signal) == 1;
}

// A guarded write to a pipe whose reader has gone; its errno.
int guardedWriteToAnUnreadPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    ::close(ends[0]);
    int error = 0;
    {
        const telvoran::platform::WriteSignalGuard quiet;
        error = ::write(ends[1], "x", 1) < 0 ? errno : 0;
    }
    const int errorAfterTheGuard = errno;
    ::close(ends[1]);
    return error == errorAfterTheGuard ? error : -1;
}

class WriteSignalGuardTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        struct sigaction counting {};
        counting.sa_handler = countSignal;
        sigemptyset(&counting.sa_mask);
        ::sigaction(SIGPIPE, &counting, &m_callerAction);
        ::pthread_sigmask(SIG_BLOCK, nullptr, &m_callerMask);
        g_handled = 0;
    }
    void TearDown() override {
        ::pthread_sigmask(SIG_SETMASK, &m_callerMask, nullptr);
        ::sigaction(SIGPIPE, &m_callerAction, nullptr);
    }

private:
    struct sigaction m_callerAction {};
    sigset_t m_callerMask;
};

// The caller's SIGPIPE unblocked, or blocked with one of its own pending.
TEST_P(WriteSignalGuardTest, TheCallersSignalsAreAsTheyWereAndTheWritesOwnIsTakenBack) {
    const bool callerBlocksWithOnePending = GetParam();
    if (callerBlocksWithOnePending) {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        ::pthread_kill(::pthread_self(), SIGPIPE);
    }

    EXPECT_EQ(guardedWriteToAnUnreadPipe(), EPIPE);

    EXPECT_EQ(isBlocked(SIGPIPE), callerBlocksWithOnePending);
    EXPECT_FALSE(isBlocked(SIGXFSZ));
    EXPECT_EQ(isPending(SIGPIPE), callerBlocksWithOnePending);
    EXPECT_EQ(g_handled, 0);
    if (callerBlocksWithOnePending) {
        // The caller's own signal reaches its handler once it unblocks it.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
        EXPECT_EQ(g_handled, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(CallerMasks, WriteSignalGuardTest, ::testing::Bool(), [](const auto& caller) {
    return caller.param ? std::string("BlockedWithOnePending") : std::string("Unblocked");
});

} // namespace

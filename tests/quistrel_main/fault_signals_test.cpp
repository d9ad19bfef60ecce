// A fault of the program itself is no signal to answer: answered as SIGTERM
// is, SIGSEGV would return to the instruction that faulted and fault again
// for ever, silently, and abort() would come back to its caller.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ui/answered_signals.h"

namespace quistrel::testing {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// A real fault for SIGSEGV, the signal itself for the others.
[[noreturn]] void fault_with_the_window_listening(int signal) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // A sanitizer's own handlers are not the program's.
    for (const int fault : kFaultSignals) std::signal(fault, SIG_DFL);
    ui::catch_answered_signals();
    ui::listen_for_answered_signals();
    if (signal == SIGSEGV) {
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
    } else {
        ::raise(signal);
    }
    std::_Exit(0);
}

// The child's wait status; none when it did not end within ten seconds (it
// is killed then).
std::optional<int> status_of_a_child_that_faults(int signal) {
    const pid_t child = ::fork();
    if (child == 0) fault_with_the_window_listening(signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

TEST(FaultSignals, EndTheProcessByTheirDefaultActionWhileTheWindowListens) {
    for (const int signal : kFaultSignals) {
        SCOPED_TRACE(::strsignal(signal));
        const auto status = status_of_a_child_that_faults(signal);
        ASSERT_TRUE(status) << "the child went on after the fault";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << "wait status " << *status;
    }
}

}  // namespace
}  // namespace quistrel::testing

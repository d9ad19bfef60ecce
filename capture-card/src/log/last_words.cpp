#include "log/last_words.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace capture_card::logging::last_words {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// As long as a normal end waits for the relay.
constexpr int kLongestWaitMs = 2000;
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// Read from signal handlers: each must be lock-free.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<pid_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);

std::atomic<int> request_write_end{-1};
std::atomic<bool> relay_running{false};
// 0 until the relay's thread has begun: no thread has that id.
std::atomic<pid_t> relay_thread{0};
// Copies asked for by handlers, and the last one the relay has made.
std::atomic<std::uint64_t> asked{0};
std::atomic<std::uint64_t> copied{0};

// What this thread wrote before the fault is in the pipe already, before
// the request's number is taken; the relay reads the numbers before it
// copies, so the copy that answers a number holds those lines. The relay
// may itself be waiting on its file: the wait is bounded. A fault of the
// relay's own thread cannot be waited for.
void have_the_relay_copy_its_pipe() {
    if (!relay_running.load() || relay_thread.load() == ::gettid()) return;
    const std::uint64_t request = asked.fetch_add(1) + 1;
    const char wake = 1;
    // A full pipe holds requests enough to wake the relay.
    (void)!::write(request_write_end.load(), &wake, 1);
    const timespec step{0, 1000 * 1000};
    for (int waited = 0; waited < kLongestWaitMs && relay_running.load() && copied.load() < request; ++waited) {
        ::nanosleep(&step, nullptr);
    }
}

// Raised inside its own handler the signal waits until the handler returns,
// then ends the process by its default action, as the fault would have.
void end_by_default_action(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

extern "C" void on_fault_signal(int signal) {
    const int saved_errno = errno;
    have_the_relay_copy_its_pipe();
    end_by_default_action(signal);
    errno = saved_errno;
}

// A stack overflow leaves no stack for the handler but this one. Sanitizer
// runtimes give the thread their own, which is kept.
void give_this_thread_an_alternate_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    // Never freed: the thread may fault until the process ends.
    stack_t alternate{};
    alternate.ss_sp = new char[kAlternateStackSize];
    alternate.ss_size = kAlternateStackSize;
    ::sigaltstack(&alternate, nullptr);
}

int install() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    request_write_end.store(ends[1]);
    give_this_thread_an_alternate_stack();
    struct sigaction action {};
    action.sa_handler = on_fault_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const int signal : kFaultSignals) ::sigaction(signal, &action, nullptr);
    return ends[0];
}

}  // namespace

int catch_fault_signals() {
    static const int request_read_end = install();
    return request_read_end;
}

void relay_started() { relay_running.store(true); }

void on_the_relay_thread() { relay_thread.store(::gettid()); }

void relay_ended() {
    relay_running.store(false);
    relay_thread.store(0);
}

std::uint64_t take_copy_requests(int requests) {
    char wakes[64];
    while (::read(requests, wakes, sizeof wakes) > 0) {
    }
    return asked.load();
}

void copied_up_to(std::uint64_t request) { copied.store(request); }

}  // namespace capture_card::logging::last_words

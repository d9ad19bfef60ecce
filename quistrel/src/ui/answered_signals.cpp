#include "ui/answered_signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace quistrel::ui {
namespace {

constexpr std::array<std::pair<int, const char*>, 13> kNamedSignals = {{
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
    {SIGINT, "SIGINT"},
    {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},
    {SIGALRM, "SIGALRM"},
    {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"},
    {SIGIO, "SIGIO"},
    {SIGPWR, "SIGPWR"},
    {SIGSTKFLT, "SIGSTKFLT"},
    {SIGXCPU, "SIGXCPU"},
}};

std::atomic<int> socket_write_end{-1};
std::atomic<bool> window_listens{false};
int socket_read_end = -1;

// Before the window listens: no update can have begun, and the process ends
// as these signals always ended it, without a core file.
void end_by_default_action(int signal) {
    const int ending = signal == SIGQUIT || signal == SIGXCPU ? SIGTERM : signal;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(ending, &action, nullptr);
    // Raised inside its own handler, the signal waits until the handler
    // returns, and then ends the process.
    ::raise(ending);
}

extern "C" void on_answered_signal(int signal) {
    const int saved_errno = errno;
    if (window_listens.load()) {
        const auto number = static_cast<unsigned char>(signal);
        (void)!::write(socket_write_end.load(), &number, 1);
    } else {
        end_by_default_action(signal);
    }
    errno = saved_errno;
}

// Whoever started the program chose that such a signal must not end it
// (`nohup`, a job a script starts with `&`): as Unix programs do, it stays
// ignored.
bool ignored_from_the_start(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

bool install() {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return false;
    socket_read_end = ends[0];
    socket_write_end.store(ends[1]);
    struct sigaction action {};
    action.sa_handler = on_answered_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : answered_signals()) {
        if (!ignored_from_the_start(signal)) ::sigaction(signal, &action, nullptr);
    }
    return true;
}

}  // namespace

const std::vector<int>& answered_signals() {
    static const std::vector<int> signals = [] {
        std::vector<int> list;
        for (const auto& [signal, name] : kNamedSignals) list.push_back(signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) list.push_back(signal);
        return list;
    }();
    return signals;
}

// The real-time signals are named from whichever end is nearer, as the
// shell's `kill -l` names them.
std::string signal_name(int signal) {
    for (const auto& [number, name] : kNamedSignals) {
        if (number == signal) return name;
    }
    if (signal < SIGRTMIN || signal > SIGRTMAX) return "signal " + std::to_string(signal);
    const int above_min = signal - SIGRTMIN;
    const int below_max = SIGRTMAX - signal;
    if (above_min == 0) return "SIGRTMIN";
    if (below_max == 0) return "SIGRTMAX";
    if (above_min <= below_max) return "SIGRTMIN+" + std::to_string(above_min);
    return "SIGRTMAX-" + std::to_string(below_max);
}

bool catch_answered_signals() {
    static const bool installed = install();
    return installed;
}

int listen_for_answered_signals() {
    if (!catch_answered_signals()) return -1;
    window_listens.store(true);
    return socket_read_end;
}

}  // namespace quistrel::ui

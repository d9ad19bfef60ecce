#include "ui/termination_signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

#include "log/log.h"
#include "ui/log_target.h"

namespace quistrel::ui {
namespace {

constexpr std::array kSignals = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> signal_write_end{-1};
std::atomic<int> signal_answer_descriptor{STDERR_FILENO};

extern "C" void forward_signal(int signal) {
    const int saved_errno = errno;
    const auto number = static_cast<unsigned char>(signal);
    const int fd = signal_write_end.load();
    if (fd >= 0) (void)!::write(fd, &number, 1);
    errno = saved_errno;
}

void set_disposition(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

std::string signal_name(int signal) {
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "signal " + std::to_string(signal);
    }
}

void answer_signals_on(int descriptor) { signal_answer_descriptor.store(descriptor); }

void answer_signal(const std::string& line) {
    const std::string text = "quistrel: " + line + "\n";
    (void)!::write(signal_answer_descriptor.load(), text.data(), text.size());
}

TerminationSignals::TerminationSignals(Handler handler) : handler_(std::move(handler)) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        capture_card::logging::error(log_target, "Signals keep their default action: no socket for them");
        return;
    }
    read_end_ = ends[0];
    signal_write_end.store(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(read_end_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { take_signals(); });
    set_disposition(forward_signal);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    set_disposition(SIG_DFL);
    notifier_.reset();
    ::close(signal_write_end.exchange(-1));
    ::close(read_end_);
}

void TerminationSignals::take_signals() {
    std::array<unsigned char, 16> numbers{};
    for (;;) {
        const auto count = ::read(read_end_, numbers.data(), numbers.size());
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i) handler_(numbers[static_cast<std::size_t>(i)]);
    }
}

}  // namespace quistrel::ui

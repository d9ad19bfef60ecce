#include "ui/termination_signals.h"

#include <array>
#include <atomic>

#include <QSocketNotifier>
#include <unistd.h>

#include "log/log.h"
#include "ui/log_target.h"

namespace quistrel::ui {
namespace {

std::atomic<int> signal_answer_descriptor{STDERR_FILENO};

}  // namespace

void answer_signals_on(int descriptor) { signal_answer_descriptor.store(descriptor); }

void answer_signal(const std::string& line) {
    const std::string text = "quistrel: " + line + "\n";
    (void)!::write(signal_answer_descriptor.load(), text.data(), text.size());
}

TerminationSignals::TerminationSignals(Handler handler) : handler_(std::move(handler)) {
    read_end_ = listen_for_answered_signals();
    if (read_end_ < 0) {
        capture_card::logging::error(log_target, "Signals keep their default action: no socket for them");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(read_end_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { take_signals(); });
}

// The signals stay caught: from here on the program ends by itself, once
// any update that is still running has finished.
TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::take_signals() {
    std::array<unsigned char, 16> numbers{};
    for (;;) {
        const auto count = ::read(read_end_, numbers.data(), numbers.size());
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i) handler_(numbers[static_cast<std::size_t>(i)]);
    }
}

}  // namespace quistrel::ui

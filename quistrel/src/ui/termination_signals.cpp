#include "ui/termination_signals.h"

#include <array>

#include <QSocketNotifier>
#include <unistd.h>

#include "log/log.h"
#include "log/start_error_writer.h"
#include "ui/log_target.h"

namespace quistrel::ui {

void answer_signal(const std::string& line) { capture_card::logging::say_on_start_error("quistrel: " + line + "\n"); }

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

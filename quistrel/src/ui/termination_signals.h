#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/answered_signals.h"

class QSocketNotifier;

namespace quistrel::ui {

// Says "quistrel: ", `line` and "\n" on the standard error the program was
// started with (a terminal's Ctrl-C is answered there), e.g. that the program
// ends once the update has finished; it is queued for the writer of that
// stream (capture_card::logging::say_on_start_error), so the window's thread
// never waits on a stopped terminal.
void answer_signal(const std::string& line);

// While it lives, each answered signal (answered_signals.h) is handed to
// `handler` on the window's thread, which decides when the program ends. The
// signal handler only writes the signal's number to a socket the event loop
// watches. Once it is gone, no answered signal ends the process any more:
// the program is ending by itself then.
class TerminationSignals {
public:
    using Handler = std::function<void(int signal)>;

    explicit TerminationSignals(Handler handler);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the socket could not be made; the answered signals keep
    // their default action then.
    bool installed() const { return notifier_ != nullptr; }

private:
    void take_signals();

    Handler handler_;
    int read_end_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quistrel::ui

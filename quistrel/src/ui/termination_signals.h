#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/answered_signals.h"

class QSocketNotifier;

namespace quistrel::ui {

// Where a signal the program does not obey at once is answered: the standard
// error the program was started with (a terminal's Ctrl-C is answered there),
// which stays open under `descriptor` once standard error goes to a file.
// Standard error itself until this is called.
void answer_signals_on(int descriptor);

// Writes "quistrel: ", `line` and "\n" there, e.g. that the program ends once
// the update has finished.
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

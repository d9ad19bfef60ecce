#pragma once

#include <condition_variable>
#include <mutex>

namespace quistrel::ui {

// Whether a firmware update runs, for every thread of the program and for the
// ways the process can end. A card left half-written stays in its boot
// loader, so nothing ends the program between begin and end.
class UpdateActivity {
public:
    // The calling thread is about to update the card; false once the program
    // is ending, and then no update may start.
    bool begin();
    void end();
    bool running() const;

    // No update starts from now on; waits for the one that runs to end.
    // True when one ran.
    bool close_and_wait();

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    bool closed_ = false;
};

// The program's one instance; never destroyed, so it serves exit handlers too.
UpdateActivity& update_activity();

}  // namespace quistrel::ui

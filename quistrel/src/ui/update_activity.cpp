#include "ui/update_activity.h"

namespace quistrel::ui {

bool UpdateActivity::begin() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    running_ = true;
    return true;
}

void UpdateActivity::end() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    ended_.notify_all();
}

bool UpdateActivity::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

// The update itself is bounded by the SDK's own time limits on every step.
bool UpdateActivity::close_and_wait() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    const bool was_running = running_;
    ended_.wait(lock, [this] { return !running_; });
    return was_running;
}

UpdateActivity& update_activity() {
    static auto* const activity = new UpdateActivity;
    return *activity;
}

}  // namespace quistrel::ui

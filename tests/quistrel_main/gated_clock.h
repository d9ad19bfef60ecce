#pragma once
// Virtual time whose sleeps wait while the gate is shut: an update that runs
// on it cannot end before the test has done what it must mid-update. A gate
// left shut opens for good after ten seconds, so a program that never opens
// it fails instead of hanging.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/clock.h"

namespace quistrel::testing {

class GatedClock final : public telvoran::platform::Clock {
public:
    TimePoint now() override { return time_.now(); }
    WallTime wallNow() override { return time_.wallNow(); }
    void sleepFor(Duration duration) override {
        {
            std::unique_lock lock(mutex_);
            if (!opened_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; })) open_ = true;
        }
        time_.sleepFor(duration);
    }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration timeout,
                 const std::function<bool()>& done) override {
        return time_.waitFor(cv, lock, timeout, done);
    }
    void set_open(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        opened_.notify_all();
    }

private:
    telvoran::platform::VirtualClock time_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
};

}  // namespace quistrel::testing

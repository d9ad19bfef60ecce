#pragma once
// The library's clock. Every sleep and every time stamp of the library goes
// through it, so tests can install a virtual clock that advances without
// waiting (an update that sleeps for seconds on a card runs in milliseconds).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace telvoran::platform {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    // Monotonic time, for intervals and timeouts.
    virtual TimePoint now() = 0;
    // Calendar time, for time stamps in names and texts.
    virtual WallTime wallNow() = 0;
    virtual void sleepFor(Duration duration) = 0;
    // Waits on `cv` (with `lock` held) until `done()` holds or `timeout`
    // passed; returns done(). Lets a sleeping thread be stopped at once.
    virtual bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         Duration timeout, const std::function<bool()>& done) = 0;
};

// Time points are kept in atomics (the light blink times): they must load
// and store inline with every compiler, without libatomic.
static_assert(std::atomic<Clock::TimePoint>::is_always_lock_free);
static_assert(alignof(Clock::TimePoint) == sizeof(Clock::TimePoint));

// The real clock: steady and system time, real sleeps.
class SystemClock final : public Clock {
public:
    TimePoint now() override;
    WallTime wallNow() override;
    void sleepFor(Duration duration) override;
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 Duration timeout, const std::function<bool()>& done) override;
};

// A clock whose time moves only when somebody sleeps on it: a sleep returns
// at once after advancing the time by its duration. Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(WallTime wallStart = WallTime{});

    TimePoint now() override;
    WallTime wallNow() override;
    void sleepFor(Duration duration) override;
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 Duration timeout, const std::function<bool()>& done) override;

    void advance(Duration duration);
    // Total time slept on this clock since it was made.
    Duration elapsed();
    void setWallStart(WallTime wallStart);

private:
    std::mutex m_mutex;
    Duration m_elapsed{};
    WallTime m_wallStart;
};

// The clock in use; the system clock unless a test installed another.
Clock& clock();

// Installs `replacement` for the lifetime of this object (tests only).
class ScopedClock {
public:
    explicit ScopedClock(Clock& replacement);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

} // namespace telvoran::platform

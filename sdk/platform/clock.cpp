#include "platform/clock.h"

#include <atomic>
#include <thread>

namespace telvoran::platform {

namespace {
// Never destroyed: a library thread that outlives the other globals at exit
// (an update the core object waits for) still sleeps on it.
SystemClock& systemClock() {
    static auto* const system = new SystemClock;
    return *system;
}

// The installed clock; null means the system clock.
std::atomic<Clock*> g_clock{nullptr};
} // namespace

Clock::TimePoint SystemClock::now() { return std::chrono::steady_clock::now(); }

Clock::WallTime SystemClock::wallNow() { return std::chrono::system_clock::now(); }

void SystemClock::sleepFor(Duration duration) { std::this_thread::sleep_for(duration); }

bool SystemClock::waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          Duration timeout, const std::function<bool()>& done) {
    return cv.wait_for(lock, timeout, done);
}

VirtualClock::VirtualClock(WallTime wallStart) : m_wallStart(wallStart) {}

Clock::TimePoint VirtualClock::now() {
    std::lock_guard guard(m_mutex);
    return TimePoint{} + m_elapsed;
}

Clock::WallTime VirtualClock::wallNow() {
    std::lock_guard guard(m_mutex);
    return m_wallStart + std::chrono::duration_cast<WallTime::duration>(m_elapsed);
}

void VirtualClock::sleepFor(Duration duration) {
    advance(duration);
    // Let other threads run, as a real sleep would.
    std::this_thread::yield();
}

bool VirtualClock::waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           Duration timeout, const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    advance(timeout);
    // Give a stopping thread a real moment to be heard before time "passes".
    cv.wait_for(lock, std::chrono::microseconds(200), done);
    return done();
}

void VirtualClock::advance(Duration duration) {
    if (duration <= Duration::zero()) {
        return;
    }
    std::lock_guard guard(m_mutex);
    m_elapsed += duration;
}

Clock::Duration VirtualClock::elapsed() {
    std::lock_guard guard(m_mutex);
    return m_elapsed;
}

void VirtualClock::setWallStart(WallTime wallStart) {
    std::lock_guard guard(m_mutex);
    m_wallStart = wallStart;
}

Clock& clock() {
    Clock* const installed = g_clock.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : systemClock();
}

ScopedClock::ScopedClock(Clock& replacement)
    : m_previous(g_clock.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { g_clock.store(m_previous, std::memory_order_release); }

} // namespace telvoran::platform

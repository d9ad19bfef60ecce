#pragma once
// An I2C chip that keeps every write it is given, with the library clock's
// time of the write, and answers reads with zeros. Writes can be made to
// fail from a given one on. Thread-safe: a test may watch it while a library
// thread writes to it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "sim/i2c_bus.h"

namespace telvoran::testing {

class RecordingI2cDevice final : public sim::I2cDevice {
public:
    struct Write {
        platform::Clock::TimePoint at;
        std::vector<uint8_t> bytes;
    };

    bool write(std::span<const uint8_t> bytes) override {
        {
            std::lock_guard guard(m_mutex);
            m_writes.push_back({platform::clock().now(), {bytes.begin(), bytes.end()}});
            if (m_writes.size() > m_failFrom) {
                return false;
            }
        }
        m_written.notify_all();
        return true;
    }
    bool read(std::span<uint8_t> bytes) override {
        std::fill(bytes.begin(), bytes.end(), 0);
        return true;
    }

    // Writes number `first` (counted from 1) and later ones are not acknowledged;
    // they are still recorded.
    void failWritesFrom(size_t first) {
        std::lock_guard guard(m_mutex);
        m_failFrom = first - 1;
    }
    std::vector<Write> writes() const {
        std::lock_guard guard(m_mutex);
        return m_writes;
    }
    // Waits in real time until `count` writes were recorded.
    bool waitForWrites(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_written.wait_for(lock, limit, [&] { return m_writes.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_written;
    std::vector<Write> m_writes;
    size_t m_failFrom = std::numeric_limits<size_t>::max();
};

} // namespace telvoran::testing

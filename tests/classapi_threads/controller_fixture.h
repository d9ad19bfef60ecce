#pragma once
// The class interface's controller over a selected simulated card, in a
// folder of the test's own that is the current folder.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "classapi/tool_core_controller.h"
#include "support/mcu_update_fixture.h"

namespace telvoran::testing {

// A clock whose time moves only when somebody sleeps on it or the test
// advances it; a timed wait really waits until then (bounded in real time
// so that a fault cannot hang the test).
class SteppedClock final : public platform::Clock {
public:
    TimePoint now() override {
        std::lock_guard guard(m_mutex);
        return TimePoint{} + m_elapsed;
    }
    WallTime wallNow() override { return WallTime{} + std::chrono::duration_cast<WallTime::duration>(now() - TimePoint{}); }
    void sleepFor(Duration duration) override { advance(duration); }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration timeout,
                 const std::function<bool()>& done) override {
        const TimePoint deadline = now() + timeout;
        {
            std::lock_guard guard(m_mutex);
            m_waitDeadline = deadline;
        }
        const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool finished = done();
        while (!finished && now() < deadline && std::chrono::steady_clock::now() < realLimit) {
            cv.wait_for(lock, std::chrono::milliseconds(1));
            finished = done();
        }
        std::lock_guard guard(m_mutex);
        m_waitDeadline.reset();
        return finished;
    }

    void advance(Duration duration) {
        std::lock_guard guard(m_mutex);
        m_elapsed += duration;
    }
    // Waits (a few real seconds at most) until a timed wait ending at
    // `deadline` runs.
    bool waiterUntil(TimePoint deadline) {
        const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < realLimit) {
            {
                std::lock_guard guard(m_mutex);
                if (m_waitDeadline == deadline) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

private:
    std::mutex m_mutex;
    Duration m_elapsed{};
    std::optional<TimePoint> m_waitDeadline;
};

class ControllerTest : public McuUpdateTest {
protected:
    void SetUp() override {
        McuUpdateTest::SetUp();
        ASSERT_EQ(controller.init(), 0);
        EXPECT_EQ(controller.start(), -1);
        mcu->clearRecords();
        mcu->lightController()->clearWrites();
        debug.clear();
    }

    void TearDown() override {
        controller.exit();
        McuUpdateTest::TearDown();
    }

    // The register writes the microcontroller took, as register and bytes.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> mcuWrites() const {
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> writes;
        for (const auto& access : mcu->accesses()) {
            if (access.kind == sim::SimMicrocontroller::Access::Kind::Write && access.acknowledged) {
                writes.emplace_back(access.reg, access.bytes);
            }
        }
        return writes;
    }
    std::vector<std::vector<uint8_t>> writesOf(uint8_t reg) const {
        std::vector<std::vector<uint8_t>> values;
        for (const auto& [written, bytes] : mcuWrites()) {
            if (written == reg) {
                values.push_back(bytes);
            }
        }
        return values;
    }

    CurrentFolder inFolder{folder.path()};
    VideoConsoleCore::ToolCoreControllerImp controller{&core};
};

// A callback that takes a record and does nothing with it.
inline bool ignoreRecord(void*) { return true; }

} // namespace telvoran::testing

#pragma once
// The card controls against a simulated card, through the process-wide core
// object that the exported functions use: the card is found and set up as a
// selection does, the device-state reports, the debugger output and the
// file log are captured, and the virtual clock can run a hook at a sleep (to
// pull the card out in the middle of a wait).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/video_console_core.h"
#include "flash/file_log_capture.h"
#include "sim/bridge_commands.h"
#include "sim/sim_bus.h"
#include "support/debug_capture.h"
#include "support/sim_card_fixture.h"

namespace telvoran::testing {

// The virtual clock with a hook that runs after a given sleep (counted
// from 1), outside every lock of the library and the card.
class HookedClock final : public platform::Clock {
public:
    TimePoint now() override { return m_clock.now(); }
    WallTime wallNow() override { return m_clock.wallNow(); }
    void sleepFor(Duration duration) override {
        m_clock.sleepFor(duration);
        ++m_sleeps;
        if (m_hook && m_sleeps == m_hookAt) {
            m_hook();
        }
    }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration timeout,
                 const std::function<bool()>& done) override {
        return m_clock.waitFor(cv, lock, timeout, done);
    }

    Duration elapsed() { return m_clock.elapsed(); }
    // Runs `hook` after the `sleep`-th sleep from now.
    void atSleep(int sleep, std::function<void()> hook) {
        m_sleeps = 0;
        m_hookAt = sleep;
        m_hook = std::move(hook);
    }

private:
    platform::VirtualClock m_clock;
    int m_sleeps = 0;
    int m_hookAt = 0;
    std::function<void()> m_hook;
};

class ControlsTest : public ::testing::Test {
protected:
    using Core = VideoConsoleCore::VideoConsoleCoreImp;

    void SetUp() override { plug({}); }

    void TearDown() override { unplug(); }

    // A card without a microcontroller.
    static sim::SimCardConfig cardWithoutMcu() {
        sim::SimCardConfig config;
        config.microcontroller.reset();
        return config;
    }

    // Replaces the card by a new one built from `config`, selected and with
    // empty records.
    void plug(sim::SimCardConfig config) {
        unplug();
        card = sim::SimBus::instance().attach(std::move(config));
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(selectSimulatedCard(core, *card));
        mcu = card->microcontroller();
        core.m_initialized = 1;
        core.m_deviceSelected = 1;
        core.m_updateState = VideoConsoleCore::kIdle;
        core.m_cbDeviceStateInfo = &recordState;
        reported().clear();
        fileLog.emplace(core);
        forgetTraffic();
    }

    void unplug() {
        core.m_initialized = 0;
        core.m_deviceSelected = 0;
        core.m_updateState = VideoConsoleCore::kNoSelectionYet;
        core.m_cbDeviceStateInfo = nullptr;
        core.m_cbDevFwUpdateStateInfo = nullptr;
        core.m_cbLightInfo = nullptr;
        core.m_settings.clear();
        core.m_audioCodecId = 0;
        core.m_logger.reset();
        fileLog.reset();
        sim::SimBus::instance().detachAll();
        card.reset();
        mcu.reset();
    }

    void forgetTraffic() {
        card->clearTrace();
        if (mcu) {
            mcu->clearRecords();
            mcu->lightController()->clearWrites();
        }
        debug.clear();
    }

    // The `info` texts of the device-state reports so far.
    static std::vector<std::string>& reported() {
        static std::vector<std::string> texts;
        return texts;
    }

    // The register writes the microcontroller took, as register and bytes.
    using Access = sim::SimMicrocontroller::Access;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> mcuWrites() const {
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> writes;
        for (const Access& access : mcu->accesses()) {
            if (access.kind == Access::Kind::Write && access.acknowledged) {
                writes.emplace_back(access.reg, access.bytes);
            }
        }
        return writes;
    }
    // The registers read, acknowledged or not.
    std::vector<uint8_t> mcuRegistersRead() const {
        std::vector<uint8_t> registers;
        for (const Access& access : mcu->accesses()) {
            if (access.kind == Access::Kind::Read) {
                registers.push_back(access.reg);
            }
        }
        return registers;
    }

    // The bridge memory words written, in order, as (address, value).
    std::vector<std::pair<uint32_t, uint32_t>> memoryWordWrites() const {
        const auto word = [](const std::vector<uint8_t>& bytes, size_t at) {
            return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                   static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
        };
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (const auto& entry : card->trace()) {
            if (entry.direction == sim::TraceDirection::Output && entry.succeeded && entry.bytes.size() > 10 &&
                entry.bytes[2] == sim::bridge::kMemoryWrite && entry.bytes[1] == 10) {
                writes.emplace_back(word(entry.bytes, 3), word(entry.bytes, 7));
            }
        }
        return writes;
    }

    double elapsedMs() {
        return std::chrono::duration<double, std::milli>(clock.elapsed()).count();
    }

    HookedClock clock;
    platform::ScopedClock scopedClock{clock};
    Core& core = VideoConsoleCore::g_VideoConsoleCore;
    std::shared_ptr<sim::SimCard> card;
    std::shared_ptr<sim::SimMicrocontroller> mcu;
    DebugCapture debug;
    std::optional<FileLogCapture> fileLog;

private:
    static bool recordState(DeviceStateInfo* record) {
        reported().emplace_back(record->info != nullptr ? record->info : "(null)");
        return true;
    }
};

} // namespace telvoran::testing

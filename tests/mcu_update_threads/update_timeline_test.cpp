// The pace of one whole update: every sleep on the library's clock, in
// order, with the boot loader's commands, the update light's writes and the
// records between them. The card needs its pauses (the boot loader's busy
// flag, the settling before erase and before programming), and the light
// has to blink on its own schedule, so a pause dropped or moved shows here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/mcu_update_fixture.h"

namespace {

using namespace VideoConsoleCore;
using telvoran::testing::mcuImage;
using telvoran::testing::UpdateRecords;
using Steps = std::vector<std::string>;

// What happened during an update, in order: "sleep N" (milliseconds on the
// library's clock), "cmd X" (a boot-loader command written), "led XX" (the
// GPIO LED written), either with " refused" when the card did not take it,
// and "progress N" or "record TEXT" (records delivered).
// Device events are picked up whenever something else is noted; they stop
// at the result record, after which the result light runs on its own.
class Timeline {
public:
    explicit Timeline(telvoran::sim::SimMicrocontroller& mcu) : m_mcu(mcu) {}

    void note(std::string entry) {
        std::lock_guard guard(m_mutex);
        pickUpDeviceEvents();
        m_steps.push_back(std::move(entry));
    }
    void noteRecord(const DevFwUpdateStateInfo& info) {
        const std::string status = info.status != nullptr ? info.status : "";
        if (status == "Updating") {
            note(fmt::format("progress {}", std::lround(info.percent)));
            return;
        }
        note("record " + (status.empty() ? std::string(info.message != nullptr ? info.message : "") : status));
        if (status == "UpdateCompleted" || status == "UpdateFailed") {
            std::lock_guard guard(m_mutex);
            m_deviceWatched = false;
        }
    }
    Steps steps() {
        std::lock_guard guard(m_mutex);
        return m_steps;
    }

private:
    // The microcontroller keeps its register writes in order: boot-loader
    // commands and update-light values are picked from them.
    void pickUpDeviceEvents() {
        if (!m_deviceWatched) {
            return;
        }
        using Access = telvoran::sim::SimMicrocontroller::Access;
        const auto accesses = m_mcu.accesses();
        for (; m_accessesSeen < accesses.size(); ++m_accessesSeen) {
            const Access& access = accesses[m_accessesSeen];
            if (access.kind != Access::Kind::Write || access.bytes.empty()) {
                continue;
            }
            const char* refused = access.acknowledged ? "" : " refused";
            if (access.reg == telvoran::sim::SimMicrocontroller::kCommand) {
                m_steps.push_back(fmt::format("cmd {}{}", static_cast<char>(access.bytes[0]), refused));
            } else if (access.reg == telvoran::sim::SimMicrocontroller::kGpioLed) {
                m_steps.push_back(fmt::format("led {:02x}{}", access.bytes[0], refused));
            }
        }
    }

    telvoran::sim::SimMicrocontroller& m_mcu;
    std::mutex m_mutex;
    Steps m_steps;
    size_t m_accessesSeen = 0;
    bool m_deviceWatched = true;
};

// The test's virtual clock, noting each sleep on the timeline. The result
// light's waits are not sleeps and are left out.
class NotingClock final : public telvoran::platform::Clock {
public:
    NotingClock(telvoran::platform::VirtualClock& clock, Timeline& timeline) : m_clock(clock), m_timeline(timeline) {}

    TimePoint now() override { return m_clock.now(); }
    WallTime wallNow() override { return m_clock.wallNow(); }
    void sleepFor(Duration duration) override {
        m_timeline.note(
            fmt::format("sleep {}", std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
        m_clock.sleepFor(duration);
    }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration timeout,
                 const std::function<bool()>& done) override {
        return m_clock.waitFor(cv, lock, timeout, done);
    }

private:
    telvoran::platform::VirtualClock& m_clock;
    Timeline& m_timeline;
};

Timeline* g_timeline = nullptr;

bool noteRecord(DevFwUpdateStateInfo* info) {
    UpdateRecords::record(info);
    if (g_timeline != nullptr) {
        g_timeline->noteRecord(*info);
    }
    return true;
}

Steps operator+(Steps steps, const Steps& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// A write or verify of each of three blocks: the command, two busy polls
// (busy, then idle), the light step of that block, 1 ms, and the progress.
Steps blockPhase(const char* command, const std::vector<Steps>& blockLights) {
    Steps steps;
    const char* progress[] = {"progress 33", "progress 67", "progress 100"};
    for (size_t block = 0; block < 3; ++block) {
        steps = steps + Steps{command, "sleep 10", "sleep 10"} + blockLights[block] + Steps{"sleep 1", progress[block]};
    }
    return steps;
}

class UpdateTimeline : public telvoran::testing::McuUpdateTest {};

TEST_F(UpdateTimeline, EverySleepOfASmallUpdateInItsPlace) {
    struct Row {
        const char* name;
        uint8_t deviceType;
        bool steadyLight;  // phase 0 shown steady (0x80) instead of blinking 0x81 every 400 ms
        Steps afterBootMode;
        Steps afterBlankCheck;
        std::vector<Steps> programLights;
        Steps afterProgram;
        Steps beforeExit;
    };
    const std::vector<Row> rows = {
        {"no update light", 16, false, {}, {}, {{}, {}, {}}, {}, {}},
        // The first timed step blinks at once; the gate restarted before
        // verifying keeps the next 400 ms dark.
        {"GPIO LED, blinking", 14, false, {"led 81"}, {"led 83", "sleep 500"}, {{"led 81"}, {}, {}},
         {"led 83", "sleep 500", "led 81", "sleep 500"}, {}},
        {"GPIO LED without the pause after the blank check", 7, false, {"led 81"}, {"led 83"},
         {{"led 81"}, {}, {}}, {"led 83", "sleep 500", "led 81", "sleep 500"}, {}},
        // Untimed steps write the steady value each time, timed ones once;
        // the two steps after programming toggle all the same.
        {"GPIO LED, steady", 13, true, {"led 80"}, {"led 80", "sleep 500"}, {{"led 80"}, {}, {}},
         {"led 80", "sleep 500", "led 83", "sleep 500"}, {}},
        // The colour lights are reached through the microcontroller, which
        // still runs its boot loader: the first write fails and ends them.
        {"colour LEDs", 6, false, {}, {}, {{}, {}, {}}, {}, {"sleep 500", "sleep 500"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        setUpCard({}, row.deviceType);
        core.m_blinkCounter = 0;
        if (row.steadyLight) {
            ASSERT_TRUE(core.Set_Update_GPIO_LED_Lights(kLightPhaseUpdating, 0x80, 0));
        }
        ASSERT_TRUE(accept(writeImage(mcuImage(384))));
        mcu->clearRecords();

        Timeline timeline(*mcu);
        g_timeline = &timeline;
        core.Open_CB_DevFwUpdate_StateInfo(&noteRecord);
        {
            NotingClock noting(clock, timeline);
            telvoran::platform::ScopedClock useNoting(noting);
            ASSERT_TRUE(core.startMcuFwUpdate());
            waitForUpdateEnd();
            // The result light waits on this clock.
            core.stopResultLightsThread();
        }
        g_timeline = nullptr;

        const Steps expected =
            Steps{"record Updating initialization", "sleep 100",  // on the caller's thread
                  "sleep 500",                                     // before the boot loader
                  "sleep 10", "sleep 1", "sleep 10", "sleep 1"} +  // application, jump; boot loader; its version
            row.afterBootMode +                                    //
            Steps{"sleep 500", "cmd e", "sleep 10", "sleep 10",    // erase, busy, idle
                  "sleep 500", "cmd b", "sleep 10", "sleep 10"} +  // blank check, busy, idle
            row.afterBlankCheck +                                  //
            blockPhase("cmd w", row.programLights) +               // no pause before programming
            Steps{"sleep 500"} + row.afterProgram +                //
            blockPhase("cmd v", {{}, {}, {}}) +                    //
            Steps{"record UpdateCompleted"} + row.beforeExit + Steps{"sleep 200"};
        EXPECT_THAT(timeline.steps(), ::testing::ElementsAreArray(expected));
    }
}

} // namespace

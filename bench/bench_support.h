#pragma once
// What the update benches share: CPU clocks, a simulated card selected as
// a selection would, the light writes in a trace, and the card's own CPU
// time for the exchanges of a trace.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/video_console_core.h"
#include "hid/hid_device_search.h"
#include "platform/clock.h"
#include "sim/bridge_commands.h"
#include "sim/report_layout.h"
#include "sim/sim_card.h"

namespace telvoran::bench {

inline double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Makes `card` the selected card of `core` with FW_Overwrite "99" and the
// console quiet; false when the card cannot be found or set up.
inline bool selectCard(VideoConsoleCore::VideoConsoleCoreImp& core, const sim::SimCard& card, uint8_t deviceType) {
    using namespace VideoConsoleCore;
    const auto& identity = card.identity();
    std::vector<HidDeviceRecord> records;
    uint32_t count = 0;
    if (!setHidSearchTarget(identity.vendorId, identity.productId, identity.serial) ||
        !findKnownHidDevices(records, count) || g_SelectedHidIndex == kNoHidIndex) {
        return false;
    }
    core.adoptHidDevice(std::move(records[g_SelectedHidIndex]));
    core.m_hidFound = 1;
    if (!core.setupReportBuffers()) {
        return false;
    }
    core.m_initialized = 1;
    core.m_deviceSelected = 1;
    core.m_deviceType = deviceType;
    core.m_updateState = kIdle;
    core.applyUpdateLightDefaults();
    core.m_settings["FW_Overwrite"] = "99";
    core.Switch_Console_Logging_Mode(0);
    return true;
}

// The exchanges of update-light writes in `trace`: each is its output
// report and the answer read after it.
inline uint64_t lightExchanges(const std::vector<sim::TraceEntry>& trace) {
    uint64_t exchanges = 0;
    for (const auto& entry : trace) {
        if (entry.direction == sim::TraceDirection::Output && entry.bytes.size() > 5 &&
            entry.bytes[2] == sim::bridge::kIicWrite && entry.bytes[5] == 0xC8) {
            exchanges += 2;
        }
    }
    return exchanges;
}

// What one update cost: its exchanges, the virtual time it slept, the
// process's CPU time and the trace.
struct MeasuredUpdate {
    bool started = false;
    uint64_t exchanges = 0;
    std::chrono::milliseconds slept{};
    double processCpu = 0;
    std::vector<sim::TraceEntry> trace;
};

// Runs `start` and waits for the update thread it started, without
// spending CPU; the result light is stopped after.
template <typename Start>
MeasuredUpdate measureUpdate(VideoConsoleCore::VideoConsoleCoreImp& core, sim::SimCard& card,
                             platform::VirtualClock& clock, Start&& start) {
    MeasuredUpdate run;
    card.clearTrace();
    const uint64_t before = card.exchangeCount();
    const auto sleptBefore = clock.elapsed();
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    run.started = start();
    if (!run.started) {
        return run;
    }
    core.m_hUpdateThread.join();
    run.processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    run.slept = std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed() - sleptBefore);
    core.stopResultLightsThread();
    run.exchanges = card.exchangeCount() - before;
    run.trace = card.trace();
    return run;
}

// The card's own CPU time for the same exchanges, given to a new card made
// like the first (tracing included).
inline double replayOnNewCard(const std::vector<sim::TraceEntry>& trace, sim::SimCardConfig config) {
    sim::SimCard card(config);
    card.setAttached(true);
    const auto& layout = card.layout();
    std::vector<uint8_t> buffer;
    const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (const auto& entry : trace) {
        if (entry.direction == sim::TraceDirection::Output) {
            card.takeOutputReport(entry.bytes);
        } else {
            const auto kind = sim::kindOfReportId(layout, entry.reportId);
            buffer.assign(kind ? layout.shape(*kind).inputLength : 64, 0);
            buffer[0] = entry.reportId;
            card.giveInputReport(buffer, entry.declaredLength);
        }
    }
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
}

// One update as the benches print it.
struct UpdateRun {
    uint64_t exchanges = 0;
    uint64_t lightExchanges = 0;
    std::chrono::milliseconds slept{};
    double processCpu = 0;
    double cardCpu = 0;
    bool passed = false;
};

// What `measured` cost, with the card's own CPU time for its exchanges
// replayed to a card made from `config`.
inline UpdateRun summarise(const MeasuredUpdate& measured, bool passed, const sim::SimCardConfig& config) {
    UpdateRun run;
    run.exchanges = measured.exchanges;
    run.slept = measured.slept;
    run.processCpu = measured.processCpu;
    run.lightExchanges = lightExchanges(measured.trace);
    run.passed = passed;
    run.cardCpu = replayOnNewCard(measured.trace, config);
    return run;
}

// The median of `field` over the runs: CPU times vary from run to run.
template <typename Field>
double medianOf(const std::vector<UpdateRun>& runs, Field field) {
    std::vector<double> values;
    for (const UpdateRun& run : runs) {
        values.push_back(field(run));
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace telvoran::bench

// Bridge flash updates against a simulated card on a virtual clock: an
// 8 MiB whole image and an update of the Firmware, Private and Customized
// Areas ("USB_Burn_Area" 4). Prints the exchanges each sent against the
// fewest the protocol and the engine's checks allow, the time it slept
// against the engine's own pauses, and the library's CPU time per exchange
// and per MiB written (the process's CPU time less the simulated card's,
// measured by replaying the same exchanges to a second card).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"

namespace {

using namespace VideoConsoleCore;
using namespace std::chrono;
using telvoran::sim::SimCard;
using namespace telvoran::bench;

constexpr uint32_t kImageSize = 8u << 20;
constexpr uint32_t kChunk = 4096;  // data bytes of one default flash report
constexpr uint8_t kDeviceType = 14;  // a card with a GPIO update light
constexpr int kRepeats = 5;

telvoran::sim::SimCardConfig cardConfig() {
    telvoran::sim::SimCardConfig config;
    telvoran::sim::useFlashChip(config, telvoran::sim::kFlashChip64KiBSectors);
    return config;
}

bool selectCard(VideoConsoleCoreImp& core, const SimCard& card, const char* area) {
    if (!telvoran::bench::selectCard(core, card, kDeviceType)) {
        return false;
    }
    core.m_settings["USB_Burn_Area"] = area;
    return core.getFlashId();
}

uint64_t chunks(uint64_t length) { return (length + kChunk - 1) / kChunk; }
// A window is two reports; a range written and verified is two windows and
// one report per chunk each way.
uint64_t writtenAndVerified(uint64_t length) { return 2 * (2 + chunks(length)); }

struct Scenario {
    const char* name;
    const char* area;
    uint64_t bytesWritten;
    // The flash identification, the descriptor sector read, the writes and
    // verifications, and in the area modes the configuration sector changed
    // twice (read twice, write and read back, three reports each). Bytes
    // written back from a read are read twice: the descriptor sector where
    // the Customized Area is written, the configuration sector, the rest of
    // a whole image's last sector (none for an image of whole sectors).
    uint64_t protocolMinimum;
};

uint64_t descriptorSectorRead() { return 2 + chunks(0x10000); }

const Scenario kScenarios[] = {
    {"whole 8 MiB image", "0", kImageSize, 1 + descriptorSectorRead() + writtenAndVerified(kImageSize)},
    {"USB_Burn_Area 4 (Firmware Area 0x20000, Private, Customized)", "4", 0x20000 + 0x10000 + 0x300000,
     1 + 2 * descriptorSectorRead() + 2 * 4 * 3 + writtenAndVerified(0x20000) + writtenAndVerified(0x10000) +
         writtenAndVerified(0x300000)},
};

// The engine's own pauses on a GPIO-light card: 4 ms in the flash
// identification, 86 ms and 46 ms at the thread's end.
constexpr milliseconds kSleepFloor{4 + 86 + 46};

std::atomic<bool> g_passed{false};

bool recordResult(DevFwUpdateStateInfo* info) {
    if (info->status != nullptr && std::string(info->status) == "UpdateCompleted") {
        g_passed = true;
    }
    return true;
}

UpdateRun runUpdate(const Scenario& scenario, const std::filesystem::path& image) {
    UpdateRun run;
    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock scopedClock(clock);
    auto card = telvoran::sim::SimBus::instance().attach(cardConfig());
    auto core = std::make_unique<VideoConsoleCoreImp>();
    const std::string path = image.string();
    if (card == nullptr || !selectCard(*core, *card, scenario.area) ||
        !core->setFirmwareFile(0, std::u16string(path.begin(), path.end()))) {
        std::fprintf(stderr, "the card or the image could not be set up\n");
        return run;
    }
    g_passed = false;
    core->Open_CB_DevFwUpdate_StateInfo(&recordResult);
    const MeasuredUpdate measured = measureUpdate(*core, *card, clock, [&] { return core->startUsbFwUpdate(); });
    if (!measured.started) {
        std::fprintf(stderr, "the update did not start\n");
        return run;
    }
    run = summarise(measured, g_passed, cardConfig());
    core.reset();
    telvoran::sim::SimBus::instance().detachAll();
    return run;
}

} // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "telvoran-bridge-bench";
    std::filesystem::create_directories(folder);
    const auto image = folder / "bridge.hex";
    {
        std::vector<char> bytes(kImageSize);
        for (uint32_t i = 0; i < kImageSize; ++i) {
            bytes[i] = static_cast<char>((i * 131 + (i >> 12)) & 0xFF);
        }
        // Firmware Area header: 0x1234 + 0x10000 bytes, 0x20000 once raised
        // to whole 64 KiB sectors.
        const uint8_t header[] = {0, 0, 0x12, 0x34, 0, 1, 0, 0};
        std::copy(std::begin(header), std::end(header), bytes.begin() + 0x18000C);
        std::ofstream(image, std::ios::binary | std::ios::trunc).write(bytes.data(), kImageSize);
    }
    std::printf("bridge flash update, 8 MiB chip of 64 KiB sectors, 4100-byte flash reports, device type %u\n",
                kDeviceType);
    for (const Scenario& scenario : kScenarios) {
        runUpdate(scenario, image);  // warms up the allocator and the caches
        std::vector<UpdateRun> runs;
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            runs.push_back(runUpdate(scenario, image));
        }
        const auto median = [&runs](auto field) { return medianOf(runs, field); };
        const UpdateRun& run = runs.front();
        const double processCpu = median([](const UpdateRun& r) { return r.processCpu; });
        const double cardCpu = median([](const UpdateRun& r) { return r.cardCpu; });
        const double libraryCpu = median([](const UpdateRun& r) { return r.processCpu - r.cardCpu; });
        const double mib = static_cast<double>(scenario.bytesWritten) / (1u << 20);
        std::printf("\n%s: update %s\n", scenario.name, run.passed ? "completed" : "FAILED");
        std::printf("  exchanges sent            %8llu (%llu of them update-light writes)\n",
                    static_cast<unsigned long long>(run.exchanges),
                    static_cast<unsigned long long>(run.lightExchanges));
        std::printf("  protocol exchanges        %8llu, minimum %llu\n",
                    static_cast<unsigned long long>(run.exchanges - run.lightExchanges),
                    static_cast<unsigned long long>(scenario.protocolMinimum));
        std::printf("  virtual time slept        %8lld ms, floor %lld ms\n", static_cast<long long>(run.slept.count()),
                    static_cast<long long>(kSleepFloor.count()));
        std::printf("  CPU time (median of %d)   %8.1f ms in all, %.1f ms of it the simulated card's\n", kRepeats,
                    processCpu * 1e3, cardCpu * 1e3);
        std::printf("  library CPU per exchange  %8.2f us\n",
                    run.exchanges != 0 ? libraryCpu * 1e6 / static_cast<double>(run.exchanges) : 0.0);
        std::printf("  library CPU per MiB       %8.2f ms (%.2f MiB written, each also read back)\n",
                    libraryCpu * 1e3 / mib, mib);
    }
    std::filesystem::remove_all(folder);
    return 0;
}

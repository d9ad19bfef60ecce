// A whole microcontroller update of the largest image against a simulated
// card on a virtual clock. Prints the exchanges the update sent against the
// fewest the protocol allows, the time it slept against the least its
// pauses and polls add up to, and the library's own CPU time per exchange
// (the process's CPU time less the simulated card's, measured by replaying
// the same exchanges to a second card).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"

namespace {

using namespace VideoConsoleCore;
using namespace std::chrono;
using telvoran::sim::SimCard;
using namespace telvoran::bench;

constexpr uint32_t kImageSize = 114688;
constexpr uint32_t kBlocks = kImageSize / 128;
constexpr uint8_t kDeviceType = 14;  // a card with a GPIO update light
constexpr int kRepeats = 7;

// The fewest exchanges an update from the application can take: two GPIO
// reports; the work mode read, the jump, the work mode read again and the
// version read; then each command and one busy read, each an I2C write or
// read of two exchanges.
constexpr uint64_t kProtocolMinimum = 2 + 4 * 2 + (2 + 2 * kBlocks) * 2 * 2;

// The least the update sleeps on this device type, every busy wait ending at
// its first poll: the start's 100 ms; 500 ms before boot-mode entry, whose
// polls sleep 10 + 1 + 10 + 1 ms; 500 ms and a 10 ms poll each before erase
// and blank check; 500 ms after the blank check (types 13 and 14); 10 + 1 ms
// per block and phase; 500 ms after programming and two 500 ms light steps;
// 200 ms at the end.
constexpr milliseconds kSleepFloor{100 + 500 + 22 + 2 * 510 + 500 + 2 * kBlocks * 11 + 500 + 1000 + 200};

UpdateRun runUpdate(uint32_t busyPolls, const std::filesystem::path& image) {
    UpdateRun run;
    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock scopedClock(clock);
    telvoran::sim::SimCardConfig config;
    config.microcontroller->bootLoader.busyPolls = busyPolls;
    config.microcontroller->recording = false;
    auto card = telvoran::sim::SimBus::instance().attach(config);
    auto core = std::make_unique<VideoConsoleCoreImp>();
    const std::string path = image.string();
    if (card == nullptr || !selectCard(*core, *card, kDeviceType) ||
        !core->setFirmwareFile(1, std::u16string(path.begin(), path.end()))) {
        std::fprintf(stderr, "the card or the image could not be set up\n");
        return run;
    }
    const MeasuredUpdate measured = measureUpdate(*core, *card, clock, [&] { return core->startMcuFwUpdate(); });
    if (!measured.started) {
        std::fprintf(stderr, "the update did not start\n");
        return run;
    }
    run = summarise(measured, card->microcontroller()->bootLoader().updateCompleted(), config);
    core.reset();
    telvoran::sim::SimBus::instance().detachAll();
    return run;
}

} // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "telvoran-bench";
    std::filesystem::create_directories(folder);
    const auto image = folder / "largest.bin";
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        for (uint32_t i = 0; i < kImageSize; ++i) {
            out.put(static_cast<char>((i * 31 + (i >> 8)) & 0xFF));
        }
    }
    std::printf("microcontroller update, %u-byte image (%u blocks), device type %u\n", kImageSize, kBlocks,
                kDeviceType);
    runUpdate(0, image);  // warms up the allocator and the caches
    for (const uint32_t busyPolls : {0u, 1u}) {
        // The exchanges and sleeps are the same in every run; the CPU times
        // are the medians of several.
        std::vector<UpdateRun> runs;
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            runs.push_back(runUpdate(busyPolls, image));
        }
        const auto median = [&runs](auto field) { return medianOf(runs, field); };
        UpdateRun run = runs.front();
        run.processCpu = median([](const UpdateRun& r) { return r.processCpu; });
        run.cardCpu = median([](const UpdateRun& r) { return r.cardCpu; });
        const double libraryCpu = median([](const UpdateRun& r) { return r.processCpu - r.cardCpu; });
        const uint64_t protocolExchanges = run.exchanges - run.lightExchanges;
        const milliseconds pollSleeps{busyPolls * (2 + 2 * kBlocks) * 10};
        std::printf("\ncard busy for %u poll(s) after each command: update %s\n", busyPolls,
                    run.passed ? "completed" : "FAILED");
        std::printf("  exchanges sent            %8llu (%llu of them update-light writes)\n",
                    static_cast<unsigned long long>(run.exchanges),
                    static_cast<unsigned long long>(run.lightExchanges));
        std::printf("  protocol exchanges        %8llu, minimum %llu, plus %llu for the card's busy polls\n",
                    static_cast<unsigned long long>(protocolExchanges),
                    static_cast<unsigned long long>(kProtocolMinimum),
                    static_cast<unsigned long long>(busyPolls * (2 + 2 * kBlocks) * 2));
        std::printf("  virtual time slept        %8lld ms, floor %lld ms, plus %lld ms for the card's busy polls\n",
                    static_cast<long long>(run.slept.count()), static_cast<long long>(kSleepFloor.count()),
                    static_cast<long long>(pollSleeps.count()));
        std::printf("  CPU time (median of %d)   %8.1f ms in all, %.1f ms of it the simulated card's\n", kRepeats,
                    run.processCpu * 1e3, run.cardCpu * 1e3);
        std::printf("  library CPU per exchange  %8.2f us\n",
                    run.exchanges != 0 ? libraryCpu * 1e6 / static_cast<double>(run.exchanges) : 0.0);
    }
    std::filesystem::remove_all(folder);
    return 0;
}

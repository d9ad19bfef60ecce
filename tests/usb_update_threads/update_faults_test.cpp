// A card that lets a bridge flash update down at each step: the update ends
// as a failure, the configuration byte tells which firmware the card boots,
// and nothing past the failed step is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "flash/firmware_file.h"
#include "support/usb_update_fixture.h"

namespace {

using namespace VideoConsoleCore;
using ::testing::HasSubstr;
using telvoran::sim::FlashFaults;
using telvoran::sim::FlashWindowRecord;
using telvoran::testing::bridgeImage;
using telvoran::testing::kConfigWindow;
using telvoran::testing::kCustomizedWindow;
using telvoran::testing::kDescriptorWindow;
using telvoran::testing::kPrivateWindow;
using telvoran::testing::descriptorSlot;
using telvoran::testing::kDescriptorSlotAt;
using telvoran::testing::UpdateRecords;

// Compared against the card's flash window log. It spans the Firmware Area at 0x180000, which is
// 0x20000 bytes on the 64 KiB-sector chip, the same range the configuration-write test copies from
// the image.
constexpr FlashWindowRecord kFirmwareWindow{0, 0x180000, 0x20000};
// An 8 MiB window from offset 0. Only the vanishing-card row expects it, where it is opened twice.
constexpr FlashWindowRecord kWholeWindow{1, 0, 8u << 20};

// With the default layout a flash report carries 4096 bytes: the
// descriptor sector is 16 reads, the Firmware Area (0x20000) 32 writes, the
// Private Area 16 writes.
constexpr uint64_t kFirstCustomizedWrite = 1 + 32 + 1 + 16 + 1;

// Adds nothing to the fixture. The tests drive the fixture's `core`, `card`, `debug` and `clock`
// through its helpers (`replug`, `acceptUsb`, `waitForUpdateEnd`, and the flash and log readers).
class UpdateFaults : public telvoran::testing::UsbUpdateTest {};

// Each row injects one fault into a freshly replugged card. It then checks four things: the
// failure record with the configured message, the windows the update opened, the configuration
// byte left behind, and that the core is back to idle with the image released.
TEST_F(UpdateFaults, EachFailedStepEndsTheUpdateAsAFailure) {
    // `area` is the value of the `USB_Burn_Area` setting. `windows` is the exact window log
    // expected. `configByteAfter` is what `configByte()` reads once the update has ended.
    struct Row {
        const char* name;
        const char* area;  // "USB_Burn_Area"
        std::function<void(telvoran::sim::SimCard&)> fault;
        std::vector<FlashWindowRecord> windows;
        uint8_t configByteAfter;
    };
    // Expands (window, count) runs into a flat list. For example, {{kDescriptorWindow, 1},
    // {kConfigWindow, 4}, {kFirmwareWindow, 1}} gives six entries: the descriptor window, four
    // configuration windows, then the firmware window.
    const auto windows = [](std::initializer_list<std::pair<FlashWindowRecord, int>> runs) {
        std::vector<FlashWindowRecord> list;
        for (const auto& [window, count] : runs) {
            list.insert(list.end(), count, window);
        }
        return list;
    };
    // Kept as bytes as well as written to a file. The vanishing-card row expects the configuration
    // byte to equal the image's own byte at 0x70000.
    const auto imageBytes = bridgeImage();
    // Chunk numbers count from when the fault is set. The configuration sector's first read is
    // read 17, after the descriptor sector's 16, and read 19 is its first read-back after two
    // reads. Write 1 + 32 + 1 + 5 = 39 is the sixth Private Area write. kFirstCustomizedWrite + 9
    // = 51 + 9 = 60 is the tenth Customized Area write. The vanishing card counts from the
    // exchanges it has already made.
    const std::vector<Row> rows = {
        {"a failed chunk in the Firmware Area write", "1",
         [](auto& c) { c.setFlashFaults({.failWriteChunk = 3}); },
         windows({{kDescriptorWindow, 1}, {kConfigWindow, 4}, {kFirmwareWindow, 1}}), 0x00},
        {"a flipped byte on read-back", "4", [](auto& c) { c.corruptFlashReadBack(0x190123, 0x04); },
         windows({{kDescriptorWindow, 2}, {kConfigWindow, 4}, {kFirmwareWindow, 2}}), 0x00},
        {"a failed window open of the verification", "1", [](auto& c) { c.setFlashFaults({.failWindowOpen = 7}); },
         windows({{kDescriptorWindow, 1}, {kConfigWindow, 4}, {kFirmwareWindow, 1}}), 0x00},
        {"a card that vanishes during the verification", "0",
         [](auto& c) { c.vanishAfter(c.exchangeCount() + 1 + 18 + 2 + 2048 + 2 + 100); },
         windows({{kDescriptorWindow, 1}, {kWholeWindow, 2}}), imageBytes[0x70000]},
        {"a failed chunk in the Customized Area write", "4",
         [](auto& c) { c.setFlashFaults({.failWriteChunk = kFirstCustomizedWrite + 9}); },
         windows({{kDescriptorWindow, 2}, {kConfigWindow, 4}, {kFirmwareWindow, 2}, {kConfigWindow, 4},
                  {kPrivateWindow, 2}, {kCustomizedWindow, 1}}),
         0x01},
        // The write went whole: the kept descriptor is read back once and
        // found in place.
        {"a chunk of the Customized Area silently not programmed", "4",
         [](auto& c) { c.setFlashFaults({.dropWriteChunk = kFirstCustomizedWrite + 9}); },
         windows({{kDescriptorWindow, 2}, {kConfigWindow, 4}, {kFirmwareWindow, 2}, {kConfigWindow, 4},
                  {kPrivateWindow, 2}, {kCustomizedWindow, 2}, {kDescriptorWindow, 1}}),
         0x01},
        {"a failed chunk in the Private Area write", "3",
         [](auto& c) { c.setFlashFaults({.failWriteChunk = 1 + 32 + 1 + 5}); },
         windows({{kDescriptorWindow, 1}, {kConfigWindow, 4}, {kFirmwareWindow, 2}, {kConfigWindow, 4},
                  {kPrivateWindow, 1}}),
         0x01},
        {"a failed read of the configuration sector", "1",
         [](auto& c) { c.setFlashFaults({.failReadChunk = 17}); },
         windows({{kDescriptorWindow, 1}, {kConfigWindow, 1}}), 0x01},
        // The sector is read twice, written, read back (failed), read back
        // again (it differs), restored and read back.
        {"a failed read-back of the configuration sector", "1",
         [](auto& c) { c.setFlashFaults({.failReadChunk = 19}); },
         windows({{kDescriptorWindow, 1}, {kConfigWindow, 7}}), 0x01},
    };
    // Written once and accepted anew in each row, since each replug starts a new card.
    const auto image = writeImage(imageBytes, "bridge.hex");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh card per row, so flash contents, fault counters and the window log all start the
        // same.
        replug(telvoran::sim::kFlashChip64KiBSectors, telvoran::sim::defaultReportLayout());
        core.m_settings["USB_Burn_Area"] = row.area;
        core.m_settings["msg_usb_update_fail"] = "The bridge said no.";
        ASSERT_TRUE(acceptUsb(image));
        // Cleared after acceptance, so the expected lists hold only the windows the update itself
        // opens.
        card->clearFlashWindowLog();
        // Set after acceptance, so the chunk and window counts in the rows number the update's own
        // transfers.
        row.fault(*card);
        ASSERT_TRUE(core.startUsbFwUpdate());
        ASSERT_TRUE(waitForUpdateEnd());
        // Takes the records delivered so far. The last one must be the failure, shown with the
        // configured text and 0 percent.
        const auto records = UpdateRecords::take();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, "UpdateFailed");
        EXPECT_EQ(records.back().message, "The bridge said no.");
        EXPECT_EQ(records.back().percent, 0.0f);
        EXPECT_EQ(fileLogLines().back(), "The bridge said no.");
        // The fault is lifted before the checks below read the card back.
        card->clearFaults();
        EXPECT_EQ(card->flashWindowLog(), row.windows);
        EXPECT_EQ(configByte(), row.configByteAfter);
        // On failure the blink counter is reset, the state returns to idle, the image text is
        // emptied and the firmware file handle is reset.
        EXPECT_EQ(core.m_burstBlink.load(), 0);
        EXPECT_EQ(core.m_updateState.load(), kIdle);
        EXPECT_TRUE(g_FileString.empty()) << "the image is released";
        EXPECT_EQ(core.m_hFwFile, kNoFirmwareFile);
    }
}

// Area "4" starts by reading the descriptor sector twice, 16 reports each, so read 33 is the first
// read of the configuration sector, and the update must fail before any write.
TEST_F(UpdateFaults, AFailedConfigurationReadWritesNothing) {
    core.m_settings["USB_Burn_Area"] = "4";
    ASSERT_TRUE(acceptUsb(writeImage(bridgeImage(), "bridge.hex")));
    // The descriptor sector is read twice first, 16 reports each.
    card->setFlashFaults({.failReadChunk = 33});
    // Cleared so the check below sees only the update's own debug text.
    debug.clear();
    ASSERT_TRUE(core.startUsbFwUpdate());
    waitForUpdateEnd();
    EXPECT_EQ(UpdateRecords::take().back().status, "UpdateFailed");
    // `expectedFlash()` is the card's initial image. An equal flash means no sector was written.
    EXPECT_TRUE(wholeFlash() == expectedFlash().bytes()) << "the flash is as it was";
    EXPECT_THAT(debug.text(), HasSubstr("Unknown error: Couldn't execute AP_FLASH_READ--case 2\n"));
    // `Contains` matches a whole line. The file log holds the message ending at "case ", while the
    // debug text carries the full "case 2" line.
    EXPECT_THAT(fileLogLines(), testing::Contains("Unknown error: Couldn't execute AP_FLASH_READ--case "));
}

// For each chip, a refused or dropped configuration-sector write must leave the flash as it was
// just before that write. The only other change allowed is the Firmware Area, when it was already
// written.
TEST_F(UpdateFaults, AConfigurationWriteThatFailsLeavesTheSectorAsItWasBeforeIt) {
    // With 4096-byte reports the configuration write is report 1. The second configuration write
    // follows the Firmware Area: 1 + 32 + 1 = 34 on the 64 KiB-sector chip, and 1 + 18 + 1 = 20 on
    // the 4 KiB-sector chip.
    struct Row {
        const char* name;
        telvoran::sim::FlashChipModel chip;
        FlashFaults faults;
        // The configuration byte the failed write was to set: 0x00 before
        // the Firmware Area, 0x01 after it.
        uint8_t failedValue;
    };
    // With the default layout the sector goes in one write report; the
    // Firmware Area is 32 reports on the 64 KiB-sector chip, 18 on the other.
    const std::vector<Row> rows = {
        {"the first write dropped", telvoran::sim::kFlashChip64KiBSectors, {.dropWriteChunk = 1}, 0x00},
        {"the first write refused", telvoran::sim::kFlashChip64KiBSectors, {.failWriteChunk = 1}, 0x00},
        {"the second write dropped", telvoran::sim::kFlashChip64KiBSectors, {.dropWriteChunk = 34}, 0x01},
        {"the first write dropped, 4 KiB sectors", telvoran::sim::kFlashChip4KiBSectors, {.dropWriteChunk = 1}, 0x00},
        {"the second write dropped, 4 KiB sectors", telvoran::sim::kFlashChip4KiBSectors, {.dropWriteChunk = 20},
         0x01},
    };
    const auto imageBytes = bridgeImage();
    const auto image = writeImage(imageBytes, "bridge.hex");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug(row.chip, telvoran::sim::defaultReportLayout());
        core.m_settings["USB_Burn_Area"] = "1";
        ASSERT_TRUE(acceptUsb(image));
        card->setFlashFaults(row.faults);
        ASSERT_TRUE(core.startUsbFwUpdate());
        ASSERT_TRUE(waitForUpdateEnd());
        EXPECT_EQ(UpdateRecords::take().back().status, "UpdateFailed");

        // Starts from the initial flash. When the second configuration write failed, the Firmware
        // Area is already programmed and the byte keeps its prior value 0x00.
        auto expected = expectedFlash();
        if (row.failedValue == 0x01) {
            // 0x20000 bytes is 32 reports of 4096 bytes and 0x12000 is 18, matching the report
            // counts above.
            const uint32_t firmwareLength = row.chip.sectorSize == 0x10000 ? 0x20000 : 0x12000;
            expected.write(0x180000, std::span(imageBytes).subspan(0x180000, firmwareLength));
            expected.setConfigByte(0x00);
        }
        const auto flash = wholeFlash();
        // On a mismatch, `differingRanges` names where the flash and the expected image part.
        EXPECT_TRUE(flash == expected.bytes())
            << "differs at " << telvoran::testing::differingRanges(flash, expected.bytes());
    }
}

// Area "2" keeps the card's own string descriptor only if its slot holds a valid one. Otherwise
// the image's descriptor is written and one log line says why.
TEST_F(UpdateFaults, TheCardsDescriptorIsKeptOnlyWhenItReadsBackAsOne) {
    struct Row {
        const char* name;
        std::function<void(telvoran::sim::SimCard&)> setUp;
        std::vector<uint8_t> slotAfter;
        const char* logLine;  // why the image's own is written, if it is
    };
    // Counted by exact match in the file log, so it must be the whole line.
    const char* kNoDescriptor = "The card's descriptor slot holds no string descriptor; the image's own is written.";
    // A string descriptor's second byte is its type, 3 in USB. Setting it to 0x00 makes the slot
    // another type.
    auto notADescriptor = descriptorSlot("CARD OWN TEXT...");
    notADescriptor[1] = 0x00;
    // 0x21 is an odd length, which cannot hold whole 16-bit units after the 2-byte header.
    auto oddLength = descriptorSlot("CARD OWN TEXT...");
    oddLength[0] = 0x21;
    // The first row changes nothing, so the new card already holds "CARD OWN TEXT...". A
    // 2-character descriptor is still kept.
    const std::vector<Row> rows = {
        {"a valid descriptor", [](auto&) {}, descriptorSlot("CARD OWN TEXT..."), nullptr},
        {"a descriptor of 2 characters", [](auto& c) { c.loadFlash(kDescriptorSlotAt, descriptorSlot("AB")); },
         descriptorSlot("AB"), nullptr},
        {"a slot of another type", [&](auto& c) { c.loadFlash(kDescriptorSlotAt, notADescriptor); },
         descriptorSlot("IMAGE OWN TEXT!!"), kNoDescriptor},
        {"an odd length", [&](auto& c) { c.loadFlash(kDescriptorSlotAt, oddLength); },
         descriptorSlot("IMAGE OWN TEXT!!"), kNoDescriptor},
        {"an erased slot", [](auto& c) { c.loadFlash(kDescriptorSlotAt, std::vector<uint8_t>(0x80, 0xFF)); },
         descriptorSlot("IMAGE OWN TEXT!!"), kNoDescriptor},
    };
    const auto image = writeImage(bridgeImage(), "bridge.hex");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug(telvoran::sim::kFlashChip64KiBSectors, telvoran::sim::defaultReportLayout());
        core.m_settings["USB_Burn_Area"] = "2";
        row.setUp(*card);
        const auto records = runUsbUpdate(image);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, "UpdateCompleted");
        EXPECT_EQ(card->flashBytes(kDescriptorSlotAt, 0x80), row.slotAfter);
        const auto lines = fileLogLines();
        // `logLine` is compared by pointer. Rows either use the same `kNoDescriptor` pointer or
        // `nullptr`, so the line must appear exactly once or never.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kNoDescriptor), row.logLine == kNoDescriptor ? 1 : 0);
    }
}

// The virtual clock, except that its first reading or sleep on another
// thread than the test's throws.
class ClockThatThrowsOnce final : public telvoran::platform::Clock {
public:
    // Picks which call throws: `now()` or `sleepFor()`.
    enum class On { Reading, Sleep };
    ClockThatThrowsOnce(telvoran::platform::Clock& clock, On on) : m_clock(clock), m_on(on) {}

    // Checks before delegating, so the throwing reading never reaches the wrapped clock.
    TimePoint now() override {
        throwOnce(On::Reading);
        return m_clock.now();
    }
    WallTime wallNow() override { return m_clock.wallNow(); }
    void sleepFor(Duration duration) override {
        throwOnce(On::Sleep);
        m_clock.sleepFor(duration);
    }
    // Passed straight through and never throws.
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration timeout,
                 const std::function<bool()>& done) override {
        return m_clock.waitFor(cv, lock, timeout, done);
    }

private:
    // Throws only for the chosen call, only off the thread that built the clock, so the test's own
    // waits keep working. The `exchange` lets just the first such call throw, even when several
    // threads race.
    void throwOnce(On on) {
        if (on == m_on && std::this_thread::get_id() != m_testThread && !m_thrown.exchange(true)) {
            throw std::runtime_error("the clock broke");
        }
    }
    telvoran::platform::Clock& m_clock;
    const On m_on;
    // Initialised during construction, so it records the constructing thread, which is the test's
    // thread.
    const std::thread::id m_testThread = std::this_thread::get_id();
    std::atomic<bool> m_thrown{false};
};

// A throw inside the update thread must still end with a result record, the matching exit lines,
// an idle state and the image released, just as a normal success or a failed write does.
TEST_F(UpdateFaults, TheThreadAlwaysEndsWithItsResultRecordAndItsExitLines) {
    struct Row {
        const char* name;
        std::optional<ClockThatThrowsOnce::On> brokenClock;
        FlashFaults faults;
        const char* status;
        const char* exitLines;
    };
    const char* kNormalExit = "Call Exit_Write_Thread_0.\nCall Exit_Write_Thread_1.\n";
    const char* kFailedExit = "Call Exit_Write_Thread_0.\nUSB firmware update is Finish.\n";
    const std::vector<Row> rows = {
        {"a written image", std::nullopt, {}, "UpdateCompleted", kNormalExit},
        {"a failed write", std::nullopt, {.failWriteChunk = 3}, "UpdateFailed", kFailedExit},
        // The update light's blink reads the clock between write reports.
        {"a throw in the middle of the write", ClockThatThrowsOnce::On::Reading, {}, "UpdateFailed", kFailedExit},
        // The first sleep of the thread is before the result light.
        {"a throw before the result light", ClockThatThrowsOnce::On::Sleep, {}, "UpdateCompleted", kNormalExit},
    };
    const auto image = writeImage(bridgeImage(), "bridge.hex");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug(telvoran::sim::kFlashChip64KiBSectors, telvoran::sim::defaultReportLayout(), 14);
        // `useBroken` is declared after `broken`, so at the end of each iteration it is destroyed
        // first and removes the clock before the clock itself goes away.
        std::optional<ClockThatThrowsOnce> broken;
        std::optional<telvoran::platform::ScopedClock> useBroken;
        if (row.brokenClock) {
            broken.emplace(clock, *row.brokenClock);
            useBroken.emplace(*broken);
        }
        ASSERT_TRUE(acceptUsb(image));
        card->setFlashFaults(row.faults);
        debug.clear();
        ASSERT_TRUE(core.startUsbFwUpdate());
        ASSERT_TRUE(waitForUpdateEnd());
        // Stopped before the checks, so the result light adds no more debug text while it is read.
        // The exit lines are matched as a substring because its lines interleave with them.
        core.stopResultLightsThread();
        const auto records = UpdateRecords::take();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, row.status);
        // The result light writes its own lines meanwhile.
        const std::string text = debug.text();
        EXPECT_THAT(text, HasSubstr(row.exitLines));
        if (row.brokenClock) {
            EXPECT_THAT(text, HasSubstr("the clock broke"));
        }
        EXPECT_EQ(core.m_updateState.load(), kIdle);
        EXPECT_EQ(core.m_burstBlink.load(), 0);
        EXPECT_TRUE(g_FileString.empty()) << "the image is released";
    }
}

// bLength 0x22 = 34 = 2 header bytes + 16 units of 2 bytes, so of the 20 letters only A to P are
// read. The 17th byte must become 0, because the `std::string` is built up to a NUL and the buffer
// was filled with 0x55.
TEST_F(UpdateFaults, TheDescriptorTextIsTheLowByteOfSixteenUnits) {
    std::vector<uint8_t> slot(0x80, 0);
    slot[0] = 0x22;
    slot[1] = 0x03;
    for (int i = 0; i < 20; ++i) {
        slot[2 + 2 * i] = static_cast<uint8_t>('A' + i);
        slot[3 + 2 * i] = 0x01;  // high bytes are dropped
    }
    ASSERT_TRUE(card->loadFlash(kDescriptorSlotAt, slot));
    std::array<uint8_t, 17> text{};
    text.fill(0x55);
    ASSERT_TRUE(core.readDescriptorString(text));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), "ABCDEFGHIJKLMNOP");
    // The read opens only the descriptor window.
    EXPECT_EQ(card->flashWindowLog(), std::vector<FlashWindowRecord>{kDescriptorWindow});

    // On a failed window open, and on a failed third read report, the call returns false and
    // `text` keeps its 0x55 filler.
    card->setFlashFaults({.failWindowOpen = 1});
    text.fill(0x55);
    EXPECT_FALSE(core.readDescriptorString(text));
    EXPECT_EQ(text[0], 0x55) << "left as it was";
    card->setFlashFaults({.failReadChunk = 3});
    EXPECT_FALSE(core.readDescriptorString(text));
    EXPECT_EQ(text[0], 0x55);
}

// The state is idle before the thread says it ends, the result
// delivered or not: a caller that saw the line may start the next update.
TEST_F(UpdateFaults, TheStateIsIdleWhenTheThreadSaysItExits) {
    // The same check for a success and for a failed write.
    struct Row {
        const char* name;
        FlashFaults faults;
    };
    const std::vector<Row> rows = {{"a written image", {}}, {"a failed write", {.failWriteChunk = 3}}};
    const auto image = writeImage(bridgeImage(), "bridge.hex");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug(telvoran::sim::kFlashChip64KiBSectors, telvoran::sim::defaultReportLayout());
        // Starts at -1, so a line never seen fails the comparison. It is atomic because the
        // watcher runs on the update thread.
        std::atomic<int> stateAtExitLine{-1};
        // The watcher samples the state at the moment the exit line is logged, before anything
        // else can change it.
        debug.watch([&](std::string_view message) {
            if (message == "Call Exit_Write_Thread_0.\n") {
                stateAtExitLine = static_cast<int>(core.m_updateState.load());
            }
        });
        ASSERT_TRUE(acceptUsb(image));
        card->setFlashFaults(row.faults);
        ASSERT_TRUE(core.startUsbFwUpdate());
        ASSERT_TRUE(waitForUpdateEnd());
        // The watcher is removed before the iteration ends, since it captures `stateAtExitLine` by
        // reference.
        debug.watch({});
        EXPECT_EQ(stateAtExitLine.load(), static_cast<int>(kIdle));
    }
}

} // namespace

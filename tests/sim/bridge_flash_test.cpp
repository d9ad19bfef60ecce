// The bridge's flash window on its own: which sectors a write erases, what
// the window log keeps, the faults a test can inject, and a large chip held
// sparsely.
#include <gtest/gtest.h>

#include <vector>

#include "sim/serial_flash.h"

namespace {

using telvoran::sim::BridgeFlash;
using telvoran::sim::FlashFaults;
using telvoran::sim::FlashWindowRecord;

std::vector<uint8_t> bytes(const BridgeFlash& flash, uint32_t address, uint32_t length) {
    std::vector<uint8_t> out(length);
    flash.chip().read(address, out);
    return out;
}

bool open(BridgeFlash& flash, uint8_t mode, uint32_t address, uint32_t length) {
    flash.setAccessMode(mode, address);
    return !flash.openWindow(length).has_value();
}

TEST(BridgeFlash, AWriteErasesEachSectorItEntersOnceForBothChips) {
    for (const uint32_t sector : {0x10000u, 0x1000u}) {
        SCOPED_TRACE(sector);
        BridgeFlash flash(8u << 20, sector);
        const std::vector<uint8_t> old(3 * sector, 0x00);
        ASSERT_TRUE(flash.chip().load(0x200000 - sector, old));

        // A window from the middle of one sector into the next.
        const uint32_t start = 0x200000 - 16;
        ASSERT_TRUE(open(flash, 0, start, 32));
        ASSERT_FALSE(flash.write(std::vector<uint8_t>(20, 0x11), true));
        ASSERT_FALSE(flash.write(std::vector<uint8_t>{0x22, 0x33, 0, 0}, false)) << "padding past the window";

        EXPECT_EQ(bytes(flash, 0x200000 - sector, sector - 16), std::vector<uint8_t>(sector - 16, 0xFF))
            << "the first sector erased before its data";
        EXPECT_EQ(bytes(flash, start, 20), std::vector<uint8_t>(20, 0x11))
            << "the second report did not erase the sector the first one wrote";
        EXPECT_EQ(bytes(flash, start + 20, 2), (std::vector<uint8_t>{0x22, 0x33}));
        EXPECT_EQ(bytes(flash, start + 32, sector - 16), std::vector<uint8_t>(sector - 16, 0xFF))
            << "the rest of the second sector erased, padding never programmed";
        EXPECT_EQ(bytes(flash, 0x200000 + sector, 16), std::vector<uint8_t>(16, 0x00)) << "the third untouched";

        ASSERT_TRUE(open(flash, 0, start, 32));
        EXPECT_EQ(bytes(flash, start, 1), std::vector<uint8_t>(1, 0x11)) << "an open alone erases nothing";
    }
}

TEST(BridgeFlash, TheConfigurationModeRewritesOnlyTheFourKiBItAddresses) {
    for (const uint32_t sector : {0x10000u, 0x1000u}) {
        SCOPED_TRACE(sector);
        BridgeFlash flash(8u << 20, sector);
        const std::vector<uint8_t> old(0x10000, 0x00);
        ASSERT_TRUE(flash.chip().load(0x70000, old));
        ASSERT_TRUE(open(flash, 2, 0x70000, 0x1000));
        ASSERT_FALSE(flash.write(std::vector<uint8_t>(0x1000, 0x5A), true));
        EXPECT_EQ(bytes(flash, 0x70000, 0x1000), std::vector<uint8_t>(0x1000, 0x5A));
        EXPECT_EQ(bytes(flash, 0x71000, 0xF000), std::vector<uint8_t>(0xF000, 0x00)) << "the rest of the sector kept";
    }
}

TEST(BridgeFlash, TheWindowLogKeepsModeAddressAndLengthOfEachOpenedWindow) {
    BridgeFlash flash(8u << 20, 0x10000);
    ASSERT_TRUE(open(flash, 3, 0x520000, 0x10000));
    ASSERT_TRUE(open(flash, 2, 0x70000, 4096));
    EXPECT_FALSE(open(flash, 1, 0x7FFFF0, 0x20)) << "past the chip";
    EXPECT_EQ(flash.windowLog(),
              (std::vector<FlashWindowRecord>{{3, 0x520000, 0x10000}, {2, 0x70000, 4096}}));
}

TEST(BridgeFlash, InjectedFaultsHitTheCountedWindowOrReportOnce) {
    BridgeFlash flash(8u << 20, 0x10000);
    ASSERT_TRUE(flash.chip().load(0, std::vector<uint8_t>(64, 0x00)));
    flash.setFaults({.failWindowOpen = 2, .failWriteChunk = 2, .dropWriteChunk = 3, .failReadChunk = 2});

    ASSERT_TRUE(open(flash, 1, 0, 64));
    EXPECT_FALSE(open(flash, 1, 0, 64)) << "the second window";
    EXPECT_FALSE(flash.window().open);
    ASSERT_TRUE(open(flash, 1, 0, 64));
    EXPECT_EQ(flash.windowLog().size(), 2u) << "a failed open is not logged";

    // A refusal is a reason; nothing means the report was taken.
    const std::vector<uint8_t> chunk(16, 0x5A);
    EXPECT_FALSE(flash.write(chunk, true));
    EXPECT_TRUE(flash.write(chunk, true)) << "the second write report is refused";
    EXPECT_EQ(flash.window().position, 16u) << "a refused report moves nothing";
    EXPECT_FALSE(flash.write(chunk, true)) << "the third is taken";
    EXPECT_FALSE(flash.write(chunk, true));
    EXPECT_EQ(bytes(flash, 0, 16), chunk);
    EXPECT_EQ(bytes(flash, 16, 16), std::vector<uint8_t>(16, 0xFF)) << "dropped: erased but never programmed";
    EXPECT_EQ(bytes(flash, 32, 16), chunk);

    ASSERT_TRUE(open(flash, 1, 0, 64));
    std::vector<uint8_t> answer(20);
    EXPECT_FALSE(flash.read(answer, 16, true));
    EXPECT_EQ(answer[0], 0x5A);
    EXPECT_TRUE(flash.read(answer, 16, true)) << "the second read report is refused";
    EXPECT_FALSE(flash.read(answer, 16, true));
    EXPECT_EQ(answer[0], 0xFF) << "the refused read did not move the window";
    EXPECT_EQ(answer[16], 0x5A);
}

TEST(BridgeFlash, AFaultOfSeveralNumbersHitsEachOnce) {
    BridgeFlash flash(8u << 20, 0x10000);
    flash.setFaults({.dropWriteChunk = {1, 3}});
    ASSERT_TRUE(open(flash, 1, 0, 64));
    const std::vector<uint8_t> chunk(16, 0x5A);
    for (int report = 0; report < 4; ++report) {
        EXPECT_FALSE(flash.write(chunk, true));
    }
    EXPECT_EQ(bytes(flash, 0, 16), std::vector<uint8_t>(16, 0xFF)) << "the first dropped";
    EXPECT_EQ(bytes(flash, 16, 16), chunk);
    EXPECT_EQ(bytes(flash, 32, 16), std::vector<uint8_t>(16, 0xFF)) << "the third dropped";
    EXPECT_EQ(bytes(flash, 48, 16), chunk);

    // The counts start again with each new set of faults.
    flash.setFaults({.dropWriteChunk = {1, 3}});
    ASSERT_TRUE(open(flash, 1, 0, 64));
    for (int report = 0; report < 4; ++report) {
        EXPECT_FALSE(flash.write(chunk, true));
    }
    EXPECT_EQ(bytes(flash, 16, 16), chunk);
    EXPECT_EQ(bytes(flash, 32, 16), std::vector<uint8_t>(16, 0xFF));
}

TEST(BridgeFlash, ALargeChipHoldsOnlyTheSectorsWritten) {
    BridgeFlash flash(8u << 20, 0x1000);
    ASSERT_TRUE(open(flash, 1, 0x7FF000, 0x1000));
    ASSERT_FALSE(flash.write(std::vector<uint8_t>(0x1000, 0x42), true));
    ASSERT_TRUE(open(flash, 1, 0x100000, 0x20000));  // opened, never written
    EXPECT_EQ(flash.chip().pagesHeld(), 1u);
    EXPECT_EQ(bytes(flash, 0x7FFFFF, 1), std::vector<uint8_t>(1, 0x42));
    EXPECT_EQ(bytes(flash, 0x100000, 1), std::vector<uint8_t>(1, 0xFF));
}

} // namespace

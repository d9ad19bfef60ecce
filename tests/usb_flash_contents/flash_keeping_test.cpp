// What a bridge flash update keeps of the card's flash: the rest of a whole
// image's last sector (put back after a failed write too, whether the card
// refused, dropped or took the report it answered as failed), nothing
// written after a pre-read that read wrong or failed, the configuration
// sector restored through faults of its own restore, the card's descriptor
// slot put back after a failed area write. Each compares the flash it keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "support/usb_update_fixture.h"

namespace {

using namespace VideoConsoleCore;
using ::testing::Contains;
using ::testing::HasSubstr;
using telvoran::sim::FlashChipModel;
using telvoran::sim::FlashFaults;
using telvoran::sim::FlashWindowRecord;
using telvoran::sim::kFlashChip4KiBSectors;
using telvoran::sim::kFlashChip64KiBSectors;
using telvoran::sim::SimCard;
using telvoran::testing::bridgeImage;
using telvoran::testing::differingRanges;
using telvoran::testing::flashReportData;
using telvoran::testing::kDescriptorWindow;
using telvoran::testing::reportLayout;
using telvoran::testing::UpdateRecords;

std::string caseName(const FlashChipModel& chip, bool smallReports) {
    return std::string(chip.sectorSize == 0x1000 ? "4 KiB sectors, " : "64 KiB sectors, ") +
           (smallReports ? "small reports" : "default reports");
}

class FlashKeeping : public telvoran::testing::UsbUpdateTest {
protected:
    // The update under `area` of `image` ends as `status`.
    void expectUpdateEnds(const char* area, const std::vector<uint8_t>& image, const char* status) {
        core.m_settings["USB_Burn_Area"] = area;
        const auto records = runUsbUpdate(image);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, status);
    }

    // The card's number of the exchange that carried flash write report
    // `report` of the traced run; 0 when there was none.
    uint64_t exchangeOfWriteReport(uint64_t report) const {
        const uint8_t flashReportId = card->layout().shape(telvoran::sim::ReportKind::FlashData).reportId;
        uint64_t seen = 0;
        for (const auto& entry : card->trace()) {
            if (entry.direction == telvoran::sim::TraceDirection::Output && entry.reportId == flashReportId &&
                ++seen == report) {
                return entry.number;
            }
        }
        return 0;
    }

    void expectFlashAsBefore() {
        const auto flash = wholeFlash();
        const auto before = expectedFlash();
        EXPECT_TRUE(flash == before.bytes()) << "differs at " << differingRanges(flash, before.bytes());
    }
};

// A chip (by its sector size) and whether the card has small flash reports.
class WholeImages : public FlashKeeping, public ::testing::WithParamInterface<telvoran::testing::ChipAndLayout> {};

TEST_P(WholeImages, KeepTheRestOfTheirLastSector) {
    const auto [sectorSize, smallReports] = GetParam();
    const FlashChipModel chipUsed = telvoran::testing::chipWithSectors(sectorSize);
    for (const uint32_t length : {0x180014u, 0x4F0010u, 0x7FFFF0u, 0x800000u}) {
        SCOPED_TRACE(::testing::Message() << "a whole image of 0x" << std::hex << length << " bytes");
        replug(chipUsed, reportLayout(smallReports));
        const auto image = bridgeImage({.size = length, .seed = 3});
        expectUpdateEnds("0", image, "UpdateCompleted");
        auto expected = expectedFlash();
        expected.write(0, image);
        const auto flash = wholeFlash();
        EXPECT_TRUE(flash == expected.bytes()) << "differs at " << differingRanges(flash, expected.bytes());
    }
}

TEST_P(WholeImages, AFailedWriteOfTheLastSectorPutsBackWhatFollowsTheImage) {
    const auto [sectorSize, smallReports] = GetParam();
    const FlashChipModel chipUsed = telvoran::testing::chipWithSectors(sectorSize);
    const uint32_t data = flashReportData(reportLayout(smallReports));
    struct Fault {
        const char* name;
        // `exchange` is the card's number of the write report.
        void (*at)(SimCard& card, uint64_t report, uint64_t exchange);
    };
    const Fault faults[] = {
        {"refused", [](SimCard& c, uint64_t report, uint64_t) { c.setFlashFaults({.failWriteChunk = report}); }},
        {"dropped", [](SimCard& c, uint64_t report, uint64_t) { c.setFlashFaults({.dropWriteChunk = report}); }},
        // Erased and programmed, yet a failure to the host: its bytes count
        // as written.
        {"programmed, then answered as failed",
         [](SimCard& c, uint64_t, uint64_t exchange) { c.carryOutThenFailExchange(exchange); }},
    };
    struct Image {
        uint32_t length;
        // Only the report after the one that enters the last sector fails;
        // else those at the image's end and at its last sector's end.
        bool afterEnteringLastSector;
    };
    // 0x14 bytes into the last sector: most of it is kept. 0x800 bytes in:
    // where reports are small, the report after the one that erased the
    // sector stops the write before the image's end. 16 bytes short of the
    // 8 MiB chip's end: an 8 MiB image costs seconds under the sanitizers,
    // so only the default layout on that chip writes it.
    std::vector<Image> images{{0x180014, false}, {0x180800, true}};
    if (!smallReports && chipUsed.size == 8u << 20) {
        images.push_back({0x7FFFF0, false});
    }
    for (const auto& [length, afterEnteringLastSector] : images) {
        const auto image = bridgeImage({.size = length, .seed = 3});
        const auto imageFile = writeImage(image, "bridge.hex");
        const uint32_t lastSector = length / sectorSize * sectorSize;
        const uint32_t sectorEnd = lastSector + sectorSize;
        const std::vector<uint32_t> faultedAt = afterEnteringLastSector
                                                    ? std::vector<uint32_t>{lastSector + data}
                                                    : std::vector<uint32_t>{length - 1, length, sectorEnd - 1};
        // The whole image and the rest of its last sector are the only
        // write before them: report n carries bytes from (n - 1) times the
        // report's data on.
        std::set<uint64_t> reports;
        for (const uint32_t at : faultedAt) {
            if (at < sectorEnd) {
                reports.insert(at / data + 1);
            }
        }
        for (const uint64_t report : reports) {
            // Exchanges are numbered alike up to the faulted report, so the
            // first run names its exchange for the others.
            uint64_t exchange = 0;
            for (const Fault& fault : faults) {
                SCOPED_TRACE(::testing::Message() << "a whole image of 0x" << std::hex << length << " bytes, write "
                                                  << "report " << std::dec << report << " " << fault.name);
                replug(chipUsed, reportLayout(smallReports));
                card->setTracing(exchange == 0);
                ASSERT_TRUE(acceptUsb(imageFile));
                fault.at(*card, report, exchange);
                ASSERT_TRUE(core.startUsbFwUpdate());
                ASSERT_TRUE(waitForUpdateEnd());
                EXPECT_EQ(UpdateRecords::take().back().status, "UpdateFailed");
                if (exchange == 0) {
                    exchange = exchangeOfWriteReport(report);
                    ASSERT_NE(exchange, 0u);
                }
                // Up to the end of the card's older image: past it nothing
                // is ever written, and comparing 8 MiB more of a 16 MiB
                // chip costs seconds under the sanitizers.
                const auto pastImage = card->flashBytes(length, static_cast<uint32_t>(cardFlash.size()) - length);
                const std::vector<uint8_t> before(cardFlash.begin() + length, cardFlash.end());
                EXPECT_TRUE(pastImage == before)
                    << "differs past the image's end at offsets " << differingRanges(pastImage, before);
                for (const std::string& line : fileLogLines()) {
                    EXPECT_THAT(line, ::testing::Not(HasSubstr("could not be restored")));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ChipsAndLayouts, WholeImages,
                         ::testing::Combine(::testing::Values(0x10000u, 0x1000u), ::testing::Bool()),
                         telvoran::testing::chipAndLayoutName);

TEST_F(FlashKeeping, APreReadThatReadsWrongOnceEndsTheUpdateBeforeAnyWrite) {
    struct Row {
        const char* name;
        const char* area;
        uint32_t imageSize;
        // The first read that covers this byte flips a bit of it.
        uint32_t corruptedAt;
        const char* place;
    };
    const std::vector<Row> rows = {
        {"the configuration sector", "1", 8u << 20, 0x70005, "Bootloader config sector"},
        {"the descriptor sector, Customized Area", "2", 8u << 20, 0x520181, "The card's descriptor sector"},
        {"the descriptor sector, every area", "4", 8u << 20, 0x520181, "The card's descriptor sector"},
        // Past the image's end inside its last sector on both chips.
        {"the last sector of a whole image", "0", 0x180014, 0x180FFF, "The last sector past the image's end"},
    };
    for (const FlashChipModel& chipUsed : {kFlashChip64KiBSectors, kFlashChip4KiBSectors}) {
        for (const bool smallReports : {false, true}) {
            for (const Row& row : rows) {
                SCOPED_TRACE(caseName(chipUsed, smallReports) + ", " + row.name);
                replug(chipUsed, reportLayout(smallReports));
                card->corruptNextFlashRead(row.corruptedAt, 0x20);
                expectUpdateEnds(row.area, bridgeImage({.size = row.imageSize}), "UpdateFailed");
                expectFlashAsBefore();
                EXPECT_THAT(debug.text(), HasSubstr(std::string(row.place) + " reads differently twice (Byte["));
            }
        }
    }
}

TEST_F(FlashKeeping, AFailedDescriptorReadInTheCustomizedModesEndsTheUpdateBeforeAnyWrite) {
    struct Row {
        const char* name;
        FlashFaults faults;
        size_t descriptorWindows;
    };
    // With the default layout the descriptor sector is 16 read reports.
    const std::vector<Row> rows = {
        {"a report of the first read refused", {.failReadChunk = 3}, 1},
        {"the first read's window refused", {.failWindowOpen = 1}, 0},
        {"a report of the second read refused", {.failReadChunk = 16 + 5}, 2},
    };
    const auto image = bridgeImage();
    for (const char* area : {"2", "4"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string("USB_Burn_Area ") + area + ", " + row.name);
            replug(kFlashChip64KiBSectors, reportLayout(false));
            card->setFlashFaults(row.faults);
            expectUpdateEnds(area, image, "UpdateFailed");
            EXPECT_EQ(card->flashWindowLog(), std::vector<FlashWindowRecord>(row.descriptorWindows, kDescriptorWindow))
                << "nothing but the descriptor sector is read, nothing written";
            expectFlashAsBefore();
            EXPECT_THAT(fileLogLines(),
                        Contains("The card's string descriptor could not be read; nothing is written."));
        }
    }
}

TEST_F(FlashKeeping, AFailedDescriptorReadElsewhereLetsTheUpdateComplete) {
    // Where the descriptor is not written back, its read only fills the
    // saved text: a card with one failed read still takes the update.
    struct Row {
        const char* area;
        FlashFaults fault;
    };
    const Row rows[] = {
        {"0", {.failReadChunk = 3}},
        {"1", {.failWindowOpen = 1}},
        {"3", {.failReadChunk = 3}},
    };
    // Up to the end of the Private Area: as much as these modes need.
    const auto image = writeImage(bridgeImage({.size = 0x500000}), "bridge.hex");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("USB_Burn_Area ") + row.area);
        replug(kFlashChip64KiBSectors, reportLayout(false));
        core.m_settings["USB_Burn_Area"] = row.area;
        ASSERT_TRUE(acceptUsb(image));
        card->setFlashFaults(row.fault);
        ASSERT_TRUE(core.startUsbFwUpdate());
        ASSERT_TRUE(waitForUpdateEnd());
        EXPECT_EQ(UpdateRecords::take().back().status, "UpdateCompleted");
    }
}

TEST_F(FlashKeeping, AFailedCustomizedAreaWriteInTheDescriptorsSectorPutsTheCardsDescriptorBack) {
    struct Row {
        FlashChipModel chip;
        bool smallReports;
        const char* area;
        bool refused;  // else dropped
    };
    // A dropped report erases the sector and programs nothing; a refused
    // one erases nothing, so it loses the slot only where an earlier report
    // of the sector erased it: with 60-byte reports.
    const std::vector<Row> rows = {
        {kFlashChip64KiBSectors, false, "2", false}, {kFlashChip4KiBSectors, false, "4", false},
        {kFlashChip4KiBSectors, true, "2", false},   {kFlashChip64KiBSectors, true, "2", true},
        {kFlashChip4KiBSectors, true, "4", true},
    };
    const auto image = writeImage(bridgeImage(), "bridge.hex");
    for (const Row& row : rows) {
        SCOPED_TRACE(caseName(row.chip, row.smallReports) + ", USB_Burn_Area " + row.area +
                     (row.refused ? ", refused" : ", dropped"));
        replug(row.chip, reportLayout(row.smallReports));
        const uint32_t data = flashReportData(reportLayout(row.smallReports));
        const auto reportsOf = [data](uint32_t length) { return (length + data - 1) / data; };
        // Before the Customized Area: the Firmware Area between two
        // configuration sector writes, then in mode 4 the Private Area.
        const uint32_t firmwareLength = row.chip.sectorSize == 0x10000 ? 0x20000 : 0x12000;
        uint64_t report = reportsOf(firmwareLength) + 2 * reportsOf(0x1000);
        if (std::string(row.area) == "4") {
            report += reportsOf(0x10000);
        }
        report += (telvoran::testing::kDescriptorSlotAt - 0x500000) / data + 1;
        core.m_settings["USB_Burn_Area"] = row.area;
        ASSERT_TRUE(acceptUsb(image));
        card->setFlashFaults(row.refused ? FlashFaults{.failWriteChunk = report}
                                         : FlashFaults{.dropWriteChunk = report});
        ASSERT_TRUE(core.startUsbFwUpdate());
        ASSERT_TRUE(waitForUpdateEnd());
        EXPECT_EQ(UpdateRecords::take().back().status, "UpdateFailed");
        EXPECT_EQ(card->flashBytes(telvoran::testing::kDescriptorSlotAt, 0x80),
                  telvoran::testing::descriptorSlot("CARD OWN TEXT..."));
        for (const std::string& line : fileLogLines()) {
            EXPECT_THAT(line, ::testing::Not(HasSubstr("could not be restored")));
        }
    }
}

TEST_F(FlashKeeping, ARestoreThatKeepsFailingIsTriedThreeTimesAndLogged) {
    struct Row {
        const char* name;
        const char* area;
        uint32_t imageSize;
        FlashFaults faults;
        const char* place;
        uint32_t placeBytes;
        // The window each restore writes through and how many times the
        // update opens it in all.
        FlashWindowRecord window;
        size_t windowsOpened;
    };
    // 4096-byte reports, 64 KiB sectors. A whole image of 0x180014 bytes is
    // written in reports 1 to 400, its last sector from 385 on; each
    // restore writes that sector again, from report 391 on when 390 was
    // refused. Mode 2 writes the Firmware Area (32 reports) between two
    // configuration writes, then the Customized Area (35 to 802, the
    // descriptor's sector from 67); each restore writes the sector again,
    // through the window the descriptor is read through: 2 reads before,
    // then a read, and per restore a write and a read back.
    const std::vector<Row> rows = {
        {"the last sector of a whole image", "0", 0x180014, {.failWriteChunk = {390, 391, 392, 393}},
         "The last sector past the image's end", 0xFFEC, {1, 0x180000, 0x10000}, 3},
        {"the descriptor slot", "2", 8u << 20, {.failWriteChunk = {803, 804, 805}, .dropWriteChunk = 67},
         "The card's descriptor slot", 0x80, kDescriptorWindow, 2 + 1 + 2 * 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug(kFlashChip64KiBSectors, reportLayout(false));
        core.m_settings["USB_Burn_Area"] = row.area;
        ASSERT_TRUE(acceptUsb(writeImage(bridgeImage({.size = row.imageSize}), "bridge.hex")));
        card->clearFlashWindowLog();
        card->setFlashFaults(row.faults);
        ASSERT_TRUE(core.startUsbFwUpdate());
        ASSERT_TRUE(waitForUpdateEnd());
        EXPECT_EQ(UpdateRecords::take().back().status, "UpdateFailed");
        const auto windows = card->flashWindowLog();
        EXPECT_EQ(static_cast<size_t>(std::count(windows.begin(), windows.end(), row.window)), row.windowsOpened);
        const auto line = ::testing::MatchesRegex(std::string(row.place) + " could not be restored: [0-9]+ of its " +
                                                  std::to_string(row.placeBytes) +
                                                  " bytes differ from before the write\\.");
        EXPECT_THAT(fileLogLines(), Contains(line));
    }
}

TEST_F(FlashKeeping, AConfigurationSectorRestoreIsReadBackAndRepeated) {
    struct Row {
        const char* name;
        FlashChipModel chip;
        bool smallReports;
        FlashFaults faults;
    };
    // The first configuration change of a "USB_Burn_Area" 1 update: its
    // windows are the two reads (2, 3), the write (4), the read-back (5),
    // then per restore a read, a write and the read-back (6, 7, 8, ...). The
    // sector goes in one write report with the default layout, in 69 with
    // the small one.
    const std::vector<Row> rows = {
        {"the write dropped, the restore dropped once", kFlashChip64KiBSectors, false, {.dropWriteChunk = {1, 2}}},
        {"the write dropped, the restore refused once", kFlashChip64KiBSectors, false,
         {.failWriteChunk = 2, .dropWriteChunk = 1}},
        {"the write dropped, the restore's window refused once", kFlashChip64KiBSectors, false,
         {.failWindowOpen = 7, .dropWriteChunk = 1}},
        {"the write dropped, the restore dropped once, 4 KiB sectors", kFlashChip4KiBSectors, false,
         {.dropWriteChunk = {1, 2}}},
        {"small reports, the write's second report dropped", kFlashChip64KiBSectors, true, {.dropWriteChunk = 2}},
        {"small reports, a report of the restore dropped once", kFlashChip4KiBSectors, true,
         {.dropWriteChunk = {2, 69 + 2}}},
    };
    const auto image = bridgeImage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug(row.chip, reportLayout(row.smallReports));
        core.m_settings["USB_Burn_Area"] = "1";
        ASSERT_TRUE(acceptUsb(writeImage(image, "bridge.hex")));
        card->setFlashFaults(row.faults);
        ASSERT_TRUE(core.startUsbFwUpdate());
        ASSERT_TRUE(waitForUpdateEnd());
        EXPECT_EQ(UpdateRecords::take().back().status, "UpdateFailed");
        expectFlashAsBefore();
        for (const std::string& line : fileLogLines()) {
            EXPECT_THAT(line, ::testing::Not(HasSubstr("could not be restored")));
        }
    }
}

} // namespace

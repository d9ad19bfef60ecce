// Every "USB_Burn_Area" value on both chips and both report layouts: the
// windows opened, the flash that changes, the configuration byte, the
// string descriptor kept, the records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/usb_update_fixture.h"

namespace {

using namespace VideoConsoleCore;
using telvoran::sim::FlashWindowRecord;
using telvoran::testing::bridgeImage;
using telvoran::testing::kConfigWindow;
using telvoran::testing::kCustomizedWindow;
using telvoran::testing::kDescriptorWindow;
using telvoran::testing::kPrivateWindow;
using telvoran::testing::descriptorSlot;
using telvoran::testing::differingRanges;
using telvoran::testing::kDescriptorSlotAt;
using telvoran::testing::UpdateRecord;


// Progress messages that the update records carry while writing and while verifying.
constexpr const char* kUpdatingMessage = "USB firmware is updating..";
constexpr const char* kVerifying = "USB firmware is verifying..";

// Each record by its status, a progress record by its message; runs of the
// same collapsed.
std::vector<std::string> recordPhases(const std::vector<UpdateRecord>& records) {
    // A progress record contributes its message ("?" if it has none), and any other record
    // contributes its status ("(none)" if absent). Equal neighbours collapse, so three updating
    // records followed by a verifying one give two entries.
    std::vector<std::string> phases;
    for (const UpdateRecord& record : records) {
        std::string phase = record.isProgress() ? record.message.value_or("?") : record.status.value_or("(none)");
        if (phases.empty() || phases.back() != phase) {
            phases.push_back(std::move(phase));
        }
    }
    return phases;
}

// A missing setting means the key is never set. "010" and "x" are expected to behave like 0, the
// whole image.
struct AreaRow {
    std::optional<std::string> setting;
    int area;  // 0: the whole image
};

// A chip (by its sector size) and whether the card has small flash reports.
class AreaModes : public telvoran::testing::UsbUpdateTest,
                  public testing::WithParamInterface<telvoran::testing::ChipAndLayout> {};

TEST_P(AreaModes, EachSettingWritesItsRanges) {
    // The absent row comes first, so at that point no row before it can have put USB_Burn_Area
    // into the settings.
    const std::vector<AreaRow> rows = {{std::nullopt, 0}, {"0", 0}, {"1", 1},   {"2", 2},
                                   {"3", 3},          {"4", 4}, {"010", 0}, {"x", 0}};
    const auto image = bridgeImage();
    const auto imageFile = writeImage(image, "bridge.hex");
    const auto [sectorSize, smallReports] = GetParam();
    const auto chipUsed = telvoran::testing::chipWithSectors(sectorSize);
    {
        {
            for (const AreaRow& row : rows) {
                SCOPED_TRACE(testing::Message() << "USB_Burn_Area " << row.setting.value_or("(absent)") << ", "
                                                << chipUsed.sectorSize << "-byte sectors, "
                                                << (smallReports ? "small" : "default") << " reports");
                // Each row starts again on a freshly plugged card, whose flash and window log are
                // compared afterwards.
                replug(chipUsed, telvoran::testing::reportLayout(smallReports));
                if (row.setting) {
                    core.m_settings["USB_Burn_Area"] = *row.setting;
                }
                const auto records = runUsbUpdate(imageFile);

                // The firmware area is 0x1234 + 0x10000 bytes, raised to
                // whole sectors.
                const uint32_t firmwareLength = chipUsed.sectorSize == 0x10000 ? 0x20000 : 0x12000;
                // The descriptor sector is read twice where the update
                // writes it back, the configuration sector twice before each
                // change.
                std::vector<FlashWindowRecord> windows(row.area == 2 || row.area == 4 ? 2 : 1, kDescriptorWindow);
                auto expected = expectedFlash();
                if (row.area == 0) {
                    // A whole image is written from offset 0 through two windows of its full
                    // length, and it carries its own configuration sector.
                    windows.insert(windows.end(), 2, {1, 0, static_cast<uint32_t>(image.size())});
                    expected.write(0, image);
                } else {
                    // Every area mode writes the Firmware Area at 0x180000. It does so between two
                    // configuration changes, setting byte 0x00 before the write and 0x01 after it,
                    // and each change opens four windows.
                    windows.insert(windows.end(), 4, kConfigWindow);
                    windows.insert(windows.end(), 2, {0, 0x180000, firmwareLength});
                    windows.insert(windows.end(), 4, kConfigWindow);
                    expected.setConfigByte(0x00);
                    expected.write(0x180000, std::span(image).subspan(0x180000, firmwareLength));
                    expected.setConfigByte(0x01);
                }
                // In the area modes the card's own descriptor slot stays in place, so the expected
                // Private and Customized bytes are taken from the image with that slot copied in.
                auto written = image;
                std::copy_n(cardFlash.begin() + kDescriptorSlotAt, 0x80, written.begin() + kDescriptorSlotAt);
                // Mode 3 writes the Private Area (0x4F0000, 64 KiB) and mode 2 writes the
                // Customized Area (0x500000 to the end of 8 MiB); mode 4 writes both, with the
                // Private Area first.
                if (row.area == 3 || row.area == 4) {
                    windows.insert(windows.end(), 2, kPrivateWindow);
                    expected.write(0x4F0000, std::span(written).subspan(0x4F0000, 0x10000));
                }
                if (row.area == 2 || row.area == 4) {
                    windows.insert(windows.end(), 2, kCustomizedWindow);
                    expected.write(0x500000, std::span(written).subspan(0x500000, 0x300000));
                }
                EXPECT_EQ(card->flashWindowLog(), windows);
                const auto flash = wholeFlash();
                // Every byte outside the written ranges and byte 0 of the
                // configuration sector is as the card held it.
                EXPECT_TRUE(flash == expected.bytes()) << "differs at " << differingRanges(flash, expected.bytes());

                const auto slot = card->flashBytes(kDescriptorSlotAt, 0x80);
                // The slot holds the image's text only after a whole-image update; every other
                // mode keeps the card's text.
                EXPECT_EQ(slot, descriptorSlot(row.area == 0 ? "IMAGE OWN TEXT!!" : "CARD OWN TEXT..."));
                // The whole image carries its own configuration sector.
                const std::vector<uint8_t> configBytes = row.area == 0 ? std::vector<uint8_t>{0x01, image[0x70000]}
                                                                       : std::vector<uint8_t>{0x01, 0x00, 0x01};
                EXPECT_EQ(configByteSequence(), configBytes);

                std::vector<std::string> phases{"Updating initialization", kUpdatingMessage, kVerifying};
                // Each extra area adds an updating and a verifying phase. Mode 4 thus gives
                // initialisation, updating and verifying, two more pairs, then UpdateCompleted:
                // eight entries.
                const int areasWritten = row.area == 4 ? 2 : (row.area == 2 || row.area == 3 ? 1 : 0);
                for (int i = 0; i < areasWritten; ++i) {
                    phases.insert(phases.end(), {kUpdatingMessage, kVerifying});
                }
                phases.push_back("UpdateCompleted");
                EXPECT_EQ(recordPhases(records), phases);
                ASSERT_FALSE(records.empty());
                // Every mode ends with the same re-plug message at 100 percent, and it is also the
                // last line of the file log.
                EXPECT_EQ(records.back().message, "The USB firmware has been updated, please re-plug the device.");
                EXPECT_EQ(records.back().percent, 100.0f);
                EXPECT_EQ(fileLogLines().back(), "The USB firmware has been updated, please re-plug the device.");
                EXPECT_THAT(fileLogLines(),
                            testing::Contains("The entire flash has updated, please replug-in device!"));
            }
        }
    }
}

// Four combinations in all: 64 KiB and 4 KiB sectors, each with the default and the small report
// layout.
INSTANTIATE_TEST_SUITE_P(ChipsAndLayouts, AreaModes,
                         testing::Combine(testing::Values(0x10000u, 0x1000u), testing::Bool()),
                         telvoran::testing::chipAndLayoutName);

} // namespace

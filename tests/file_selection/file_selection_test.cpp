// Choosing the microcontroller image through the exported functions, on a
// simulated TARN card running 0e.07.80.0202ff: which files "FW_Overwrite"
// lets through, what the caller is told, and which file an update start
// then writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/video_console_core.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "support/debug_capture.h"
#include "support/mcu_update_fixture.h"
#include "support/temp_folder.h"
#include "support/usb_update_fixture.h"
#include "telvoran/telvoran.h"

namespace {

using telvoran::sim::McuFirmwareVersion;
using telvoran::testing::bridgeImage;
using telvoran::testing::mcuImage;
using telvoran::testing::UpdateRecord;
using telvoran::testing::UpdateRecords;
using VideoConsoleCore::g_VideoConsoleCore;

// The one record a file selection or version query sends: only its file
// text is set.
void expectOnlyFileText(const std::vector<UpdateRecord>& records, const std::string& text) {
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mcuFileText, text);
    EXPECT_EQ(records[0].usbFileText, std::nullopt);
    EXPECT_EQ(records[0].status, std::nullopt);
    EXPECT_EQ(records[0].message, std::nullopt);
    EXPECT_EQ(records[0].percent, 0.0f);
}

std::string acceptedVersion() {
    char* text = KOVRSDK_Get_MCU_BinFile_Ver();
    std::string version = text != nullptr ? text : "(null)";
    KOVRSDK_Free_PeCHAR(&text);
    return version;
}

bool setUsbFile(const std::filesystem::path& path) {
    return KOVRSDK_Set_USB_HexFile(path.u16string().c_str());
}

bool setMcuFile(const std::filesystem::path& path) {
    return KOVRSDK_Set_MCU_BinFile(path.u16string().c_str());
}

// The library is started once for the program, from a settings file without
// "FW_Overwrite"; each test plugs in a new card and selects it.
class FileSelection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool started = false;
        if (std::exchange(started, true)) {
            return;
        }
        // Never destroyed: a result light may still wait on it at exit.
        static auto* clock = new telvoran::platform::VirtualClock;
        static telvoran::platform::ScopedClock useClock(*clock);
        static telvoran::testing::TempFolder settingsFolder;
        settingsFolder.write("setting.cfg", "DevIDNum=1\nDevDrvID0=VID_ABCD&PID_2700\nEnableLocalLogging=0\n");
        ASSERT_TRUE(KOVRSDK_Init((settingsFolder.path() / "setting.cfg").u16string().c_str()));
        ASSERT_EQ(KOVRSDK_Open_CB_DevFwUpdate_StateInfo(&UpdateRecords::record), 1);
    }

    void SetUp() override {
        card = telvoran::sim::SimBus::instance().attach({});
        ASSERT_NE(card, nullptr);
        DeviceListEntry* list = nullptr;
        uint16_t count = 0;
        ASSERT_TRUE(KOVRSDK_Scan_DeviceList(&list, &count));
        ASSERT_EQ(count, 1);
        ASSERT_TRUE(KOVRSDK_Select_Device(&list[0]));
        KOVRSDK_Free_DeviceList(&list, &count);
        UpdateRecords::take();
    }

    void TearDown() override {
        g_VideoConsoleCore.stopResultLightsThread();
        telvoran::sim::SimBus::instance().detachAll();
    }

    // "FW_Overwrite" as the settings file would give it; nothing for absent.
    static void setOverwrite(std::optional<std::string> value) {
        if (value) {
            g_VideoConsoleCore.m_settings["FW_Overwrite"] = *value;
        } else {
            g_VideoConsoleCore.m_settings.erase("FW_Overwrite");
        }
    }

    std::filesystem::path writeImage(const std::string& name, const std::vector<uint8_t>& image) {
        return folder.write(name, std::string(image.begin(), image.end()));
    }

    telvoran::testing::TempFolder folder;
    telvoran::testing::DebugCapture debug;
    std::shared_ptr<telvoran::sim::SimCard> card;
};

enum class Outcome { Forced, Accepted, OtherDevice, OtherCodec, Lower };

// The record's file text and the log line of an outcome for a file whose
// version text is `version`.
std::string recordText(Outcome outcome, const std::string& version) {
    switch (outcome) {
    case Outcome::Forced:
    case Outcome::Accepted: return version;
    case Outcome::OtherDevice: return "Set file failed! Selected MCU firmware file does not match the current device!";
    case Outcome::OtherCodec: return "The Audio Codec of the selected file does not match the current device.";
    case Outcome::Lower: return "The selected file version is lower than your current version.";
    }
    return {};
}

std::string logLine(Outcome outcome, const std::string& version) {
    switch (outcome) {
    case Outcome::Forced: return "Force Overwrite Mode! MCU FW file version: " + version;
    case Outcome::Accepted: return "Set file successfully, and MCU FW file version: " + version;
    case Outcome::OtherDevice:
        return "Set file failed! Selected MCU firmware file does not match the current device, and MCU FW file "
               "version: " +
               version;
    case Outcome::OtherCodec:
        return "Set file failed! The Audio Codec of the selected file does not match the current device, and MCU "
               "FW file version: " +
               version;
    case Outcome::Lower:
        return "Set file failed! The selected file version is lower than your current version, and MCU FW file "
               "version: " +
               version;
    }
    return {};
}

TEST_F(FileSelection, WhatEachOverwriteSettingLetsThrough) {
    using enum Outcome;
    const McuFirmwareVersion running{0x0E, 0x07, {0x80, 0x02, 0x02, 0xFF}};  // what the card runs
    const auto like = [&running](uint8_t deviceType, uint8_t version, uint8_t codec) {
        McuFirmwareVersion image = running;
        image.deviceType = deviceType;
        image.version = version;
        image.codecAndBuild[0] = codec;
        return image;
    };
    struct Row {
        const char* name;
        size_t size;
        McuFirmwareVersion image;
        const char* version;  // the file's version text
        // Under "FW_Overwrite" absent, "0", "1", "2" and "99".
        std::array<Outcome, 5> outcomes;
    };
    const std::vector<Row> rows = {
        {"the card's type and version", 4096, running, "0e.07.80", {Lower, Accepted, Accepted, Accepted, Forced}},
        {"an older version", 4096, like(0x0E, 0x06, 0x80), "0e.06.80", {Lower, Lower, Accepted, Accepted, Forced}},
        {"the type with 0x80 added", 4096, like(0x8E, 0x07, 0x80), "8e.07.80",
         {Lower, Accepted, Accepted, Accepted, Forced}},
        {"another device's", 4096, like(0x0D, 0x07, 0x80), "0d.07.80",
         {OtherDevice, OtherDevice, OtherDevice, OtherDevice, Forced}},
        {"another codec", 4096, like(0x0E, 0x07, 0x81), "0e.07.81",
         {OtherCodec, OtherCodec, OtherCodec, Accepted, Forced}},
        // Too short to hold the codec byte: not an image for this card.
        {"0x808 bytes", 0x808, running, "0e.07.00", {OtherDevice, OtherDevice, OtherDevice, OtherDevice, Forced}},
        {"0x809 bytes", 0x809, running, "0e.07.80", {Lower, Accepted, Accepted, Accepted, Forced}},
        {"114688 bytes", 114688, running, "0e.07.80", {Lower, Accepted, Accepted, Accepted, Forced}},
        // Longer than the microcontroller's application area.
        {"114689 bytes", 114689, running, "0e.07.80", {OtherDevice, OtherDevice, OtherDevice, OtherDevice, Forced}},
    };
    const std::array<std::optional<std::string>, 5> settings = {std::nullopt, "0", "1", "2", "99"};

    // Each row is tried after another file was accepted, which a refusal
    // must leave in place.
    const std::string earlierVersion = "0e.05.80";
    const auto earlier = writeImage("earlier.bin", mcuImage(4096, like(0x0E, 0x05, 0x80)));
    for (const Row& row : rows) {
        const auto file = writeImage(std::string(row.name) + ".bin", mcuImage(row.size, row.image));
        for (size_t column = 0; column < settings.size(); ++column) {
            SCOPED_TRACE(::testing::Message()
                         << row.name << ", FW_Overwrite " << settings[column].value_or("absent"));
            setOverwrite("99");
            ASSERT_TRUE(setMcuFile(earlier));
            setOverwrite(settings[column]);
            UpdateRecords::take();
            debug.clear();

            const Outcome outcome = row.outcomes[column];
            const bool accepted = outcome == Forced || outcome == Accepted;
            EXPECT_EQ(setMcuFile(file), accepted);
            expectOnlyFileText(UpdateRecords::take(), recordText(outcome, row.version));
            // After the file load's own size line.
            EXPECT_THAT(debug.text(), ::testing::EndsWith("]\n" + logLine(outcome, row.version) + "\n"));

            const std::string kept = accepted ? row.version : earlierVersion;
            EXPECT_EQ(acceptedVersion(), kept);
            expectOnlyFileText(UpdateRecords::take(), kept);
        }
    }
}

TEST_F(FileSelection, ARefusedFileLeavesTheEarlierOneToBeWritten) {
    setOverwrite("1");
    const auto earlier = mcuImage(4096, {0x0E, 0x08, {0x80, 0x02, 0x02, 0xFF}}, 3);
    ASSERT_TRUE(setMcuFile(writeImage("earlier.bin", earlier)));
    EXPECT_FALSE(setMcuFile(writeImage("other-device.bin", mcuImage(4096, {0x0D, 0x08, {0x80, 0x02, 0x02, 0xFF}}))));
    EXPECT_FALSE(setMcuFile(writeImage("other-codec.bin", mcuImage(4096, {0x0E, 0x08, {0x81, 0x02, 0x02, 0xFF}}))));
    EXPECT_FALSE(setMcuFile(folder.path() / "missing.bin"));
    EXPECT_EQ(acceptedVersion(), "0e.08.80");
    UpdateRecords::take();

    ASSERT_TRUE(KOVRSDK_Start_MCU_FwUpdate());
    for (int polls = 0; KOVRSDK_Check_IsFirmwareUpdating() == 1 && polls < 6000; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(KOVRSDK_Check_IsFirmwareUpdating(), 0);
    const auto records = UpdateRecords::take();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "UpdateCompleted");
    EXPECT_EQ(card->microcontroller()->bootLoader().flash(0x1000, static_cast<uint32_t>(earlier.size())), earlier);

    EXPECT_EQ(acceptedVersion(), "") << "the start took it";
    expectOnlyFileText(UpdateRecords::take(), "No valid Bin file has been set!");
}

// What the header promises of a bridge image: at least 0x52000C bytes, no
// more than the card's flash (8 MiB here), the card's ids at 0x520008 and
// 0x52000A, and a version "FW_Overwrite" lets through against the card's
// "24.10.22.01"; "99" takes anything.
TEST_F(FileSelection, WhatABridgeImageMustBeToFitTheCard) {
    constexpr const char* kOtherDevice = "Selected USB firmware file does not match the current device !";
    constexpr const char* kLower = "The selected file version is lower than your current version.";
    struct Row {
        const char* name;
        std::optional<std::string> overwrite;
        size_t size;
        std::vector<std::pair<size_t, uint8_t>> patches;
        bool accepted;
        const char* text; // the record's usbFileText
    };
    // The image's version "25.01.01.01" made "24.10.22.00" or "24.10.22.01".
    const auto version = [](uint8_t lastDigit) {
        return std::vector<std::pair<size_t, uint8_t>>{{0x4F0000, '2'}, {0x4F0001, '4'}, {0x4F0003, '1'},
                                                       {0x4F0004, '0'}, {0x4F0006, '2'}, {0x4F0007, '2'},
                                                       {0x4F0009, '0'}, {0x4F000A, lastDigit}};
    };
    const std::vector<Row> rows = {
        {"the shortest image", "2", 0x52000C, {}, true, "25.01.01.01"},
        {"one byte short of the product id", "2", 0x52000B, {}, false, kOtherDevice},
        {"as large as the flash", "2", 8u << 20, {}, true, "25.01.01.01"},
        {"a byte larger than the flash", "2", (8u << 20) + 1, {}, false, kOtherDevice},
        {"another product id", "2", 0x52000C, {{0x52000A, 0x01}}, false, kOtherDevice},
        {"another vendor id", "2", 0x52000C, {{0x520009, 0xAC}}, false, kOtherDevice},
        {"an older version", "0", 0x52000C, version('0'), false, kLower},
        {"the card's version", "0", 0x52000C, version('1'), true, "24.10.22.01"},
        {"an older version under 1", "1", 0x52000C, version('0'), true, "24.10.22.00"},
        {"another FW_Overwrite", "3", 0x52000C, {}, false, kLower},
        {"no FW_Overwrite", std::nullopt, 0x52000C, {}, false, kLower},
        {"one byte under 99", "99", 1, {}, true, ""},
    };
    // Each row's image is the start of one image larger than the flash.
    const auto whole = bridgeImage({.size = (8u << 20) + 1});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> image(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(row.size));
        for (const auto& [at, value] : row.patches) {
            image[at] = value;
        }
        setOverwrite(row.overwrite);
        const auto file = folder.path() / "bridge.hex";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        EXPECT_EQ(setUsbFile(file), row.accepted);
        const auto records = UpdateRecords::take();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].usbFileText, row.text);
        EXPECT_EQ(records[0].mcuFileText, std::nullopt);
    }
}

} // namespace

// Starting a bridge flash update: the guards, the accepted file checked
// again, images the engine cannot write whole refused before any write,
// one update of either kind at a time, and which update updateFirmware
// starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flash/firmware_file.h"
#include "flash/flash_chip_table.h"
#include "support/usb_update_fixture.h"

namespace {

using namespace VideoConsoleCore;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using telvoran::testing::BridgeImageSpec;
using telvoran::testing::bridgeImage;
using telvoran::testing::mcuImage;
using telvoran::testing::UpdateRecord;
using telvoran::testing::UpdateRecords;

std::vector<std::optional<std::string>> statuses(const std::vector<UpdateRecord>& records) {
    std::vector<std::optional<std::string>> result;
    for (const UpdateRecord& record : records) {
        if (!record.isProgress()) {
            result.push_back(record.status);
        }
    }
    return result;
}

// The records of a start that refused: each status, and its message, which
// is null (only the update thread's result carries one).
using StatusAndMessage = std::pair<std::optional<std::string>, std::optional<std::string>>;
std::vector<StatusAndMessage> refusalRecords(const std::vector<UpdateRecord>& records) {
    std::vector<StatusAndMessage> result;
    for (const UpdateRecord& record : records) {
        result.emplace_back(record.status, record.message);
    }
    return result;
}
const StatusAndMessage kInitialization{"Updating initialization", std::nullopt};
const StatusAndMessage kFailedStart{"UpdateFailed", std::nullopt};

class UsbUpdateStart : public telvoran::testing::UsbUpdateTest {};

TEST_F(UsbUpdateStart, GuardsRefuseInOrderWithoutARecord) {
    struct Row {
        const char* name;
        uint8_t initialized, selected, fileSet;
        uint32_t state;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"not initialised", 0, 0, 0, kIdle, "Please Initialization First!  ->  KOVRSDK_Init()\n"},
        {"no card", 1, 0, 1, kIdle, "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"},
        {"no file", 1, 1, 0, kUpdating, "Please select the burn file !\n"},
        {"an update runs", 1, 1, 1, kUpdating, "You are already updating!\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        debug.clear();
        core.m_initialized = row.initialized;
        core.m_deviceSelected = row.selected;
        core.m_usbFileSet = row.fileSet;
        core.m_updateState = row.state;
        EXPECT_FALSE(core.startUsbFwUpdate());
        EXPECT_EQ(debug.text(), row.text);
        EXPECT_EQ(core.m_updateState, row.state);
    }
    core.m_updateState = kIdle;
    EXPECT_THAT(UpdateRecords::take(), IsEmpty());
    EXPECT_THAT(card->flashWindowLog(), IsEmpty());
}

TEST_F(UsbUpdateStart, AStartConsumesTheAcceptedFile) {
    core.m_settings["msg_update_pass"] = "All done.";
    const auto records = runUsbUpdate(bridgeImage());
    EXPECT_THAT(statuses(records), ElementsAre("Updating initialization", "UpdateCompleted"));
    EXPECT_EQ(records.back().message, "The USB firmware has been updated, please re-plug the device.");
    EXPECT_EQ(fileLogLines().back(), "All done.") << "the setting replaces only the log line";
    EXPECT_EQ(core.m_usbFileSet, 0);
    debug.clear();
    EXPECT_FALSE(core.startUsbFwUpdate());
    EXPECT_EQ(debug.text(), "Please select the burn file !\n");
}

TEST_F(UsbUpdateStart, AFileGoneOrChangedSinceItWasAcceptedIsRefusedAsOneThatCannotBeLoaded) {
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    };
    const auto image = bridgeImage({.size = 0x700000});
    auto otherBytes = image;
    otherBytes[0x654321] ^= 0x01;
    const std::vector<Row> rows = {
        {"deleted", [](const auto& file) { std::filesystem::remove(file); }},
        {"cut short", [](const auto& file) { std::filesystem::resize_file(file, 0x600000); }},
        {"grown", [](const auto& file) { std::filesystem::resize_file(file, (8u << 20) + 1); }},
        {"replaced by a folder",
         [](const auto& file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         }},
        {"replaced by other bytes of the same size", [&](const auto& file) { writeImage(otherBytes, file.filename()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = writeImage(image, std::string(row.name) + ".hex");
        ASSERT_TRUE(acceptUsb(file));
        row.change(file);
        debug.clear();
        EXPECT_FALSE(core.startUsbFwUpdate());
        EXPECT_EQ(core.m_updateState, kIdle);
        EXPECT_EQ(core.m_usbFileSet, 1) << "a refused start keeps the accepted file";
        EXPECT_FALSE(core.m_hUpdateThread.joinable());
        EXPECT_THAT(debug.text(), EndsWith("Please select the burn file !"));
        EXPECT_THAT(debug.text(), Not(HasSubstr("Start write data to flash.")));
        EXPECT_THAT(refusalRecords(UpdateRecords::take()), ElementsAre(kFailedStart));
        EXPECT_TRUE(g_FileString.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "deleted.hex")) << "the start never creates the file";
    EXPECT_THAT(card->flashWindowLog(), IsEmpty());
}

TEST_F(UsbUpdateStart, AFileChangedBackToTheAcceptedBytesStarts) {
    const auto image = bridgeImage({.size = 0x700000});
    auto changed = image;
    changed[0x654321] ^= 0x01;
    const auto file = writeImage(image, "replaced.hex");
    ASSERT_TRUE(acceptUsb(file));
    writeImage(changed, "replaced.hex");
    debug.clear();
    EXPECT_FALSE(core.startUsbFwUpdate());
    EXPECT_THAT(debug.text(), HasSubstr("The firmware file changed after it was set; please set it again.\n"));
    UpdateRecords::take();

    writeImage(image, "replaced.hex");
    EXPECT_TRUE(core.startUsbFwUpdate()) << "the accepted bytes again";
    waitForUpdateEnd();
    EXPECT_EQ(UpdateRecords::take().back().status, "UpdateCompleted");
}

TEST_F(UsbUpdateStart, ImagesTheEngineCannotWriteWholeAreRefusedBeforeAnyWrite) {
    struct Row {
        const char* name;
        const char* area;
        BridgeImageSpec image;
        const char* text;
        uint16_t chipIndex = 25;
    };
    const char* kLengthText = "The Firmware Area length in the image (Header_len + Boot_Size) is 0 or larger than "
                              "the Firmware Area.\n";
    const std::vector<Row> rows = {
        {"an empty image", "0", {.size = 0}, "The USB firmware image is empty.\n"},
        {"an image larger than the flash", "0", {.size = (8u << 20) + 1},
         "The USB firmware image is larger than the flash.\n"},
        {"no geometry for the chip", "0", {}, "The flash chip's sector size is not known; the USB firmware is not "
                                              "written.\n", 1},
        {"an image short of the Firmware Area header", "1", {.size = 0x180013},
         "The USB firmware image ends before the Firmware Area header.\n"},
        {"a whole image of 1 byte", "0", {.size = 1}, "The USB firmware image ends before the Firmware Area header.\n"},
        {"a whole image short of the Firmware Area header", "0", {.size = 0x180013},
         "The USB firmware image ends before the Firmware Area header.\n"},
        {"a Firmware Area of 0 bytes", "1", {.headerLen = 0, .bootSize = 0}, kLengthText},
        {"a Firmware Area larger than its area", "1", {.headerLen = 0x360000, .bootSize = 0x10001}, kLengthText},
        {"lengths whose 32-bit sum wraps to a small one", "1", {.headerLen = 0xFFFFFFFF, .bootSize = 0x11},
         kLengthText},
        {"an image that ends inside its Firmware Area", "1", {.size = 0x19FFFF},
         "The USB firmware image ends before the end of its Firmware Area.\n"},
        {"an image short of the Private Area", "3", {.size = 0x4FFFFF},
         "The USB firmware image ends before the end of the Private Area.\n"},
        {"an image short of the Customized Area", "2", {.size = 0x7FFFFF},
         "The USB firmware image ends before the end of the Customized Area.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug(telvoran::sim::kFlashChip64KiBSectors, telvoran::sim::defaultReportLayout());
        ASSERT_TRUE(card->setFlashChipIndex(row.chipIndex));
        // The file selection checks no size under this policy.
        ASSERT_EQ(core.m_settings["FW_Overwrite"], "99");
        core.m_settings["USB_Burn_Area"] = row.area;
        ASSERT_TRUE(acceptUsb(writeImage(bridgeImage(row.image), "bridge.hex")));
        card->clearFlashWindowLog();
        debug.clear();
        EXPECT_FALSE(core.startUsbFwUpdate());
        EXPECT_THAT(debug.text(), HasSubstr(row.text));
        EXPECT_THAT(refusalRecords(UpdateRecords::take()), ElementsAre(kInitialization, kFailedStart));
        EXPECT_THAT(card->flashWindowLog(), IsEmpty()) << "nothing read or written";
        EXPECT_EQ(configByte(), 0x01);
        EXPECT_EQ(core.m_updateState, kIdle);
        EXPECT_EQ(core.m_usbFileSet, 1);
        EXPECT_TRUE(g_FileString.empty());
        EXPECT_EQ(core.m_burstBlink.load(), 0);
    }
}

TEST_F(UsbUpdateStart, NoFlashChipEverIdentifiedRefusesTheStart) {
    ASSERT_TRUE(acceptUsb(writeImage(bridgeImage(), "bridge.hex")));
    core.resetFlashIdentification();
    card->failCommandCode(0x04);
    debug.clear();
    EXPECT_FALSE(core.startUsbFwUpdate());
    EXPECT_THAT(debug.text(), HasSubstr("Please execute Get ID function !"));
    EXPECT_THAT(refusalRecords(UpdateRecords::take()), ElementsAre(kInitialization, kFailedStart));
    EXPECT_THAT(card->flashWindowLog(), IsEmpty());
    EXPECT_EQ(core.m_updateState, kIdle);
    EXPECT_EQ(core.m_usbFileSet, 1);
}

// Holds the update at its first progress record until released.
class HeldUpdate {
public:
    explicit HeldUpdate(VideoConsoleCoreImp& core) {
        held() = m_release.get_future().share();
        core.Open_CB_DevFwUpdate_StateInfo([](DevFwUpdateStateInfo* info) {
            const bool progress = info->status != nullptr && std::string_view(info->status) == "Updating";
            UpdateRecords::record(info);
            if (progress && held().valid()) {
                held().wait();
            }
            return true;
        });
    }
    void release() { m_release.set_value(); }

private:
    static std::shared_future<void>& held() {
        static std::shared_future<void> future;
        return future;
    }
    std::promise<void> m_release;
};

TEST_F(UsbUpdateStart, OneUpdateOfEitherKindAtATime) {
    const auto mcuFile = writeImage(mcuImage(300), "mcu.bin");
    const auto usbFile = writeImage(bridgeImage(), "bridge.hex");
    for (const bool mcuFirst : {true, false}) {
        SCOPED_TRACE(mcuFirst ? "a bridge start during a microcontroller update"
                              : "a microcontroller start during a bridge update");
        HeldUpdate hold(core);
        ASSERT_TRUE(accept(mcuFile));
        ASSERT_TRUE(acceptUsb(usbFile));
        ASSERT_TRUE(mcuFirst ? core.startMcuFwUpdate() : core.startUsbFwUpdate());
        debug.clear();
        EXPECT_FALSE(mcuFirst ? core.startUsbFwUpdate() : core.startMcuFwUpdate());
        EXPECT_THAT(debug.text(), HasSubstr("You are already updating!\n"));
        EXPECT_FALSE(core.updateFirmware()) << "nor through updateFirmware";
        debug.clear();
        EXPECT_FALSE(mcuFirst ? core.startMcuFwUpdate() : core.startUsbFwUpdate());
        EXPECT_EQ(debug.text(), "Please select the burn file !\n") << "the running update used its image up";
        hold.release();
        ASSERT_TRUE(waitForUpdateEnd());
        const auto seen = statuses(UpdateRecords::take());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "Updating initialization"), 1);
        EXPECT_EQ(seen.back(), "UpdateCompleted");
        EXPECT_EQ(mcuFirst ? core.m_usbFileSet : core.m_mcuFileSet, 1) << "the refused file is still accepted";
        core.Open_CB_DevFwUpdate_StateInfo(&UpdateRecords::record);
    }
}

TEST_F(UsbUpdateStart, UpdateFirmwareStartsTheMicrocontrollerUpdateFirst) {
    EXPECT_FALSE(core.updateFirmware()) << "no file waits";
    ASSERT_TRUE(acceptUsb(writeImage(bridgeImage(), "bridge.hex")));
    ASSERT_TRUE(accept(writeImage(mcuImage(300), "mcu.bin")));
    card->clearFlashWindowLog();
    EXPECT_TRUE(core.updateFirmware());
    ASSERT_TRUE(waitForUpdateEnd());
    EXPECT_EQ(core.m_mcuFileSet, 0);
    EXPECT_EQ(core.m_usbFileSet, 1);
    EXPECT_THAT(card->flashWindowLog(), IsEmpty()) << "the microcontroller's update touched no flash window";
    UpdateRecords::take();

    EXPECT_TRUE(core.updateFirmware()) << "then the bridge's";
    ASSERT_TRUE(waitForUpdateEnd());
    EXPECT_EQ(core.m_usbFileSet, 0);
    EXPECT_EQ(UpdateRecords::take().back().message, "The USB firmware has been updated, please re-plug the device.");
}

TEST_F(UsbUpdateStart, TheResultLightFollowsTheOutcomeOnBothKindsOfLight) {
    for (const uint8_t deviceType : {uint8_t{14}, uint8_t{6}}) {
        SCOPED_TRACE(static_cast<int>(deviceType));
        replug(telvoran::sim::kFlashChip64KiBSectors, telvoran::sim::defaultReportLayout(), deviceType);
        const auto slept = clock.elapsed();
        const auto records = runUsbUpdate(bridgeImage({.size = 0x600000}));
        EXPECT_EQ(records.back().status, "UpdateCompleted");
        if (deviceType == 14) {
            EXPECT_TRUE(core.m_hLightsThread.joinable()) << "the pass light runs";
        } else {
            // The colour sequence of phase 0 at the start and of phase 1 at
            // the end, each 500 ms and five 10 ms steps, and the engine's
            // own 100 ms pauses.
            EXPECT_GE(clock.elapsed() - slept, std::chrono::milliseconds(4 + 86 + 46 + 2 * (100 + 550)));
        }
    }
}

} // namespace

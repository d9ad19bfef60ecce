#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "controller_fixture.h"
#include "flash/firmware_file.h"
#include "support/fixed_wall_time.h"
#include "support/usb_update_fixture.h"

using namespace VideoConsoleCore;
using telvoran::testing::ControllerTest;
using telvoran::testing::mcuImage;
namespace fs = std::filesystem;

namespace {

// A bridge image just long enough to carry its version text.
std::string bridgeImage(const std::string& version) {
    std::string image(0x4F0000 + 16, '\xFF');
    image.replace(0x4F0000, version.size() + 1, version + '\0');
    return image;
}

std::string mcuImageText(uint8_t version) {
    const auto image = mcuImage(0x900, {version, 0x0e, {0x80, 0x02, 0x02, 0xff}});
    return std::string(image.begin(), image.end());
}

std::vector<uint8_t> fileBytes(const fs::path& file) {
    const std::string text = telvoran::testing::readFile(file);
    return {text.begin(), text.end()};
}

// The images the build makes for the simulated models.
const fs::path kTarnBridgeImage = fs::path(TELVORAN_BRIDGE_IMAGES_DIR) / "QuenmarTARN_USB_v24.12.05.01.hex";
const fs::path kTarnMcuImage = fs::path(TELVORAN_SHIPPED_DIR) / "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin";
const fs::path kPellMcuImage = fs::path(TELVORAN_SHIPPED_DIR) / "QuenmarPELL_MM32_APP_v0D.04.80.0002_20211110.bin";

TEST_F(ControllerTest, ReadFirmwareUpdateTakesTheFirstFilesOfTheFolder) {
    EXPECT_EQ(controller.readFirmwareUpdate(), "");

    folder.write("b.hex", bridgeImage("2.0.0"));
    folder.write("A.HEX", bridgeImage("1.0.0"));
    folder.write("folder.hex.txt", "not an image");
    fs::create_directory(folder.path() / "0.hex");
    EXPECT_EQ(controller.readFirmwareUpdate(), "1.0.0");
    EXPECT_EQ(core.m_usbHexFilePath, "A.HEX");
    // Read, not accepted: nothing waits for an update.
    EXPECT_EQ(core.m_usbFileSet, 0);
    EXPECT_EQ(core.m_mcuFileSet, 0);

    // A microcontroller image comes first; the accepted paths stay as they were.
    folder.write("z.bin", mcuImageText(9));
    folder.write("m.Bin", mcuImageText(7));
    EXPECT_EQ(controller.readFirmwareUpdate(), "07.0e.80");
    EXPECT_EQ(core.m_mcuBinFilePath, "m.Bin");
    EXPECT_TRUE(core.m_acceptedMcuFilePath.empty());
    EXPECT_EQ(core.m_hFwFile, kNoFirmwareFile);

    // Files that are gone are forgotten, versions read before included.
    fs::remove(folder.path() / "z.bin");
    fs::remove(folder.path() / "m.Bin");
    EXPECT_EQ(controller.readFirmwareUpdate(), "1.0.0");
    fs::remove(folder.path() / "A.HEX");
    fs::remove(folder.path() / "b.hex");
    EXPECT_EQ(controller.readFirmwareUpdate(), "");
}

TEST_F(ControllerTest, AnUpdateStartsOnlyForAnAcceptedImageAndLocksTheFolderLoadOut) {
    // The folder load alone accepts nothing an update could start from.
    folder.write("m.bin", mcuImageText(7));
    EXPECT_EQ(controller.readFirmwareUpdate(), "07.0e.80");
    EXPECT_EQ(controller.updateFirmwareUpdate(), -1);
    EXPECT_FALSE(core.Check_IsFirmwareUpdating());

    ASSERT_TRUE(accept(folder.path() / "m.bin"));
    EXPECT_EQ(controller.updateFirmwareUpdate(), 1);
    // While it runs the image the thread reads is not replaced.
    debug.clear();
    const bool running = core.Check_IsFirmwareUpdating();
    const std::string during = controller.readFirmwareUpdate();
    if (running) {
        EXPECT_EQ(during, "");
        // The update thread writes its own lines meanwhile.
        EXPECT_THAT(debug.text(),
                    ::testing::HasSubstr("Cannot read FW File Version when you update the firmware!\n"));
    }
    waitForUpdateEnd();
    const auto records = telvoran::testing::UpdateRecords::take();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "UpdateCompleted");
    // Consumed: nothing is left to start.
    EXPECT_EQ(controller.updateFirmwareUpdate(), -1);
}

// With both microcontroller images in the folder, the load reports the
// first (PELL's) while the TARN image accepted before still waits: its
// version is the one reported, and the update writes it.
TEST_F(ControllerTest, AFolderLoadLeavesTheAcceptedImageAndItsVersionAsTheyWere) {
    fs::copy_file(kTarnMcuImage, folder.path() / kTarnMcuImage.filename());
    fs::copy_file(kPellMcuImage, folder.path() / kPellMcuImage.filename());
    ASSERT_TRUE(accept(folder.path() / kTarnMcuImage.filename()));

    EXPECT_EQ(controller.readFirmwareUpdate(), "0d.04.80");
    EXPECT_EQ(core.getFirmwareFileVersion(1), "0e.07.80");
    EXPECT_EQ(telvoran::testing::UpdateRecords::take().back().mcuFileText, "0e.07.80");

    ASSERT_EQ(controller.updateFirmwareUpdate(), 1);
    waitForUpdateEnd();
    EXPECT_EQ(telvoran::testing::UpdateRecords::take().back().status, "UpdateCompleted");
    const std::vector<uint8_t> image = fileBytes(kTarnMcuImage);
    EXPECT_TRUE(flashOf(image.size()) == telvoran::testing::paddedToBlocks(image));
}

TEST_F(ControllerTest, FirmwareCommandStartsUnlessToldNotTo) {
    ASSERT_TRUE(accept(writeImage(mcuImage(0x900))));
    FwUpdateCommand command;
    command.skipStart = 1;
    EXPECT_FALSE(controller.parseFirmwareUpdate(&command));
    command.skipStart = 0;
    command.commandPath = 1;
    EXPECT_FALSE(controller.parseFirmwareUpdate(&command));
    EXPECT_FALSE(core.Check_IsFirmwareUpdating());
    EXPECT_EQ(core.m_mcuFileSet, 1);

    command.commandPath = 0;
    EXPECT_FALSE(controller.parseFirmwareUpdate(&command));
    waitForUpdateEnd();
    EXPECT_EQ(core.m_mcuFileSet, 0);
    const auto records = telvoran::testing::UpdateRecords::take();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "UpdateCompleted");
}

TEST_F(ControllerTest, FirmwareInfoReadsTheVersionsAndHandsNothingOut) {
    const size_t before = card->trace().size();
    controller.cb_GetFirmwareInfo();
    EXPECT_GT(card->trace().size(), before);
}

TEST_F(ControllerTest, DiagnosticCommandLogsItsFieldsThenWritesTheSummary) {
    telvoran::testing::useUtcZone();
    const auto logFile = folder.write("Device_Log_test.txt", "");
    core.m_logFilePath = logFile.string();
    core.m_deviceType = 14;
    fs::create_directories(folder.path() / "Diagnostic" / "tmp");

    DiagnosticCommand command;
    command.collectMode = 1;
    command.email = "a.b";
    command.description = u"it stopped \u00e9";
    command.allowPrivacy = 1;
    command.softwareVersion = "1.2";
    EXPECT_FALSE(controller.parseDiagnostic(&command));
    const auto lines = fileLogLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              (std::vector<std::string>{"Email: a.b", "Describe Content: ", "it stopped \xc3\xa9", "isAllowPrivacyToSendLog: TRUE",
                                        "Software version: 1.2"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "Diagnostic" / "tmp"), fs::directory_iterator()), 1);

    // The copy of the log goes to the command's folder.
    DiagnosticCommand dump;
    dump.dumpFolder = u"dumps";
    dump.dumpLog = 1;
    fs::create_directory(folder.path() / "dumps");
    EXPECT_FALSE(controller.parseDiagnostic(&dump));
    EXPECT_EQ(core.m_diagnosticFolder, "dumps");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "dumps"), fs::directory_iterator()), 1);
}

class ControllerBridgeTest : public telvoran::testing::UsbUpdateTest {
protected:
    void SetUp() override {
        UsbUpdateTest::SetUp();
        ASSERT_EQ(controller.init(), 0);
        controller.start();
    }
    void TearDown() override {
        controller.exit();
        UsbUpdateTest::TearDown();
    }

    telvoran::testing::CurrentFolder inFolder{folder.path()};
    ToolCoreControllerImp controller{&core};
};

// The folder load reads versions only. In a folder without images it finds
// nothing and changes nothing: the bridge image accepted by its absolute
// path still waits, and the update writes it.
TEST_F(ControllerBridgeTest, AFolderLoadThatFindsNothingLeavesTheAcceptedImageWaiting) {
    folder.write("setting.cfg", "FW_Overwrite=99\n");
    core.m_settings["USB_Burn_Area"] = "1";
    core.applyUsbBurnArea();
    ASSERT_TRUE(acceptUsb(kTarnBridgeImage));

    EXPECT_EQ(controller.readFirmwareUpdate(), "");
    EXPECT_EQ(core.getFirmwareFileVersion(0), "24.12.05.01");
    EXPECT_EQ(core.getFirmwareFileVersion(1), "");
    const auto records = telvoran::testing::UpdateRecords::take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].usbFileText, "24.12.05.01");
    EXPECT_EQ(records[1].mcuFileText, "No valid Bin file has been set!");

    ASSERT_EQ(controller.updateFirmwareUpdate(), 1);
    waitForUpdateEnd();
    EXPECT_EQ(telvoran::testing::UpdateRecords::take().back().status, "UpdateCompleted");
    // Header_len 0x100 and Boot_Size 0xBF00, in whole 64 KiB sectors.
    const std::vector<uint8_t> image = fileBytes(kTarnBridgeImage);
    EXPECT_TRUE(card->flashBytes(0x180000, 0x10000) ==
                std::vector<uint8_t>(image.begin() + 0x180000, image.begin() + 0x190000));
}

TEST_F(ControllerBridgeTest, TheBridgeImageIsWrittenWhenNoMicrocontrollerImageWaits) {
    const auto image = telvoran::testing::bridgeImage();
    ASSERT_TRUE(acceptUsb(writeImage(image, "bridge.hex")));
    FwUpdateCommand command;
    EXPECT_FALSE(controller.parseFirmwareUpdate(&command));
    waitForUpdateEnd();
    const auto records = telvoran::testing::UpdateRecords::take();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "UpdateCompleted");
    EXPECT_EQ(core.m_usbFileSet, 0);
    EXPECT_EQ(card->flashBytes(0x180000, 64), std::vector<uint8_t>(image.begin() + 0x180000, image.begin() + 0x180040));

    // Accepted again, the update call starts it and says so.
    ASSERT_TRUE(acceptUsb(writeImage(image, "bridge.hex")));
    EXPECT_EQ(controller.updateFirmwareUpdate(), 1);
    waitForUpdateEnd();
    EXPECT_EQ(telvoran::testing::UpdateRecords::take().back().status, "UpdateCompleted");
}

} // namespace

namespace {

void refusalThrows(std::string_view message) {
    if (message == "You are already updating!\n") {
        throw std::runtime_error("the debugger output failed");
    }
}

bool callbackThrows(void*) { throw std::runtime_error("the caller's callback failed"); }

TEST_F(ControllerTest, ExceptionsLeaveTheHandlersExceptAnUpdateStartsWhichIsMinusOne) {
    ASSERT_EQ(controller.CB_RegisterAudioInfo(&callbackThrows), 1);
    AudioControl read{};
    read.readRequest = 1;
    EXPECT_THROW(controller.parseAudioControl(&read), std::runtime_error);
    EXPECT_THROW(controller.cb_GetAudioInfo(), std::runtime_error);

    // An update start that throws: a second start while one runs, whose
    // refusal cannot be written.
    ASSERT_TRUE(accept(writeImage(mcuImage(0x900))));
    const uint32_t state = core.m_updateState.load();
    core.m_updateState = kUpdating;
    telvoran::platform::setDebugOutputSink(&refusalThrows);
    EXPECT_EQ(controller.updateFirmwareUpdate(), -1);
    FwUpdateCommand update;
    EXPECT_THROW(controller.parseFirmwareUpdate(&update), std::runtime_error);
    telvoran::platform::setDebugOutputSink(nullptr);
    core.m_updateState = state;
    // The calls that threw let go of the library's lock.
    EXPECT_EQ(std::async(std::launch::async, [&] { return controller.updateFirmwareUpdate(); }).get(), 1);
    waitForUpdateEnd();
}

} // namespace

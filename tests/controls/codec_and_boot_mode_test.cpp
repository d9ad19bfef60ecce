// The audio codec check with its probe through the microcontroller's I2C
// bridge, and the boot loader on request, through the exported functions.
#include <optional>

#include "controls/controls_fixture.h"

namespace {

using telvoran::testing::ControlsTest;
using telvoran::sim::SimMicrocontroller;
using Bytes = std::vector<uint8_t>;

class CodecCheck : public ControlsTest {
protected:
    void reportCode(uint8_t code) {
        auto version = mcu->firmwareVersion();
        version.codecAndBuild[0] = code;
        mcu->setFirmwareVersion(version);
    }

    // The devices the bridge was asked to read on the codec bus, in order.
    Bytes probedDevices() const {
        Bytes devices;
        for (const auto& frame : mcu->bridgeFrames()) {
            if (frame.bus == SimMicrocontroller::kAudioBus && frame.read) {
                devices.push_back(frame.device);
            }
        }
        return devices;
    }
};

TEST_F(CodecCheck, TheCheckModeAndTheReportedCodeChooseTextAndResult) {
    struct Case {
        std::optional<std::string> mode;  // "CheckAudioViaMCUI2C"; absent when empty
        std::optional<uint8_t> code;      // 0xA2; no microcontroller when empty
        uint8_t codecId;                  // m_audioCodecId
        uint8_t fittedFor;                // the codec chips on the card's bus 1
        std::string text;
        bool result;
        Bytes probed;
    };
    const std::vector<Case> cases{
        {"0", 0x02, 0, 0, "[Check_Audio] AudioIC:0x02, MCU:true", true, {}},
        {"0", 0x80, 0, 0, "[Check_Audio] AudioIC:0x80, MCU:false", false, {}},
        {"0", std::nullopt, 0, 0, "[Check_Audio] AudioIC:0xdd, MCU:false", false, {}},
        {std::nullopt, 0xFF, 0, 0, "[Check_Audio] AudioIC:0xff, MCU:true", true, {}},
        {"many", 0x04, 0, 0, "[Check_Audio] AudioIC:0x04, MCU:true", true, {}},
        {"1", 0x05, 0, 0, "[Check_Audio] AudioIC:0x05, MCU:false, I2C:true", true, {0x34}},
        {"257", 0x05, 0, 0, "[Check_Audio] AudioIC:0x05, MCU:false, I2C:true", true, {0x34}},
        {"1", 0x80, 2, 0, "[Check_Audio] AudioIC:0x80, MCU:false, I2C:false", false, {0x34}},
        {"1", 0x00, 4, 4, "[Check_Audio] AudioIC:0x00, MCU:true, I2C:true", true, {0x38}},
        {"2", 0x01, 0, 0, "[Check_Audio] AudioIC:0x01, MCU:true, I2C:false", true, {}},
        {"2", 0x80, 0, 0, "[Check_Audio] AudioIC:0x80, MCU:false, I2C:false", false, {}},
        {"1", 0x03, 0, 0, "[Check_Audio] AudioIC:0x03, MCU:true, I2C:Not Support", true, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text + " mode " + row.mode.value_or("(absent)"));
        plug(row.code ? telvoran::sim::SimCardConfig{} : cardWithoutMcu());
        if (row.mode) {
            core.m_settings["CheckAudioViaMCUI2C"] = *row.mode;
        }
        if (row.code) {
            reportCode(*row.code);
            mcu->fitAudioCodec(row.fittedFor);
            mcu->clearRecords();
        }
        core.m_audioCodecId = row.codecId;
        EXPECT_EQ(KOVRSDK_Check_Is_AudioIC_OnBoard(), row.result);
        EXPECT_EQ(reported(), std::vector<std::string>{row.text});
        if (mcu) {
            EXPECT_EQ(probedDevices(), row.probed);
            EXPECT_EQ(fileLog->text(), "");
        }
        EXPECT_EQ(debug.text(), "");
    }
}

TEST_F(CodecCheck, ResultsDoNotDependOnTheCallback) {
    core.m_cbDeviceStateInfo = nullptr;
    reportCode(0x02);
    EXPECT_TRUE(KOVRSDK_Check_Is_AudioIC_OnBoard());
    reportCode(0x80);
    EXPECT_FALSE(KOVRSDK_Check_Is_AudioIC_OnBoard());
    EXPECT_TRUE(reported().empty());
}

TEST_F(CodecCheck, EachCodecIdProbesItsDevicesInOrder) {
    struct Case {
        uint8_t codecId;
        uint8_t fittedFor;
        bool found;
        Bytes probed;
    };
    const std::vector<Case> cases{
        {0, 0, true, {0x34}},
        {1, 1, true, {0x36}},
        {1, 2, true, {0x36, 0x34}},
        {1, 4, false, {0x36, 0x34}},
        {2, 2, true, {0x34}},
        {2, 0, false, {0x34}},
        {3, 0, false, {}},
        {4, 4, true, {0x38}},
        {5, 0, true, {0x34}},
        {0xFF, 0, true, {0x34}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "codec id " << int{row.codecId} << ", chips of " << int{row.fittedFor});
        mcu->fitAudioCodec(row.fittedFor);
        mcu->clearRecords();
        core.m_audioCodecId = row.codecId;
        EXPECT_EQ(core.Probe_AudioIC_Via_MCU(), row.found);
        EXPECT_EQ(probedDevices(), row.probed);
    }
}

TEST_F(CodecCheck, AFailedSecondProbeDoesNotMatchOnTheFirstProbesBytes) {
    // The first chip answers with the bytes the second probe expects; the
    // second chip is missing.
    auto first = std::make_shared<telvoran::sim::RegisterFileDevice>();
    first->setRegister(0xFE, 0x00);
    first->setRegister(0xFF, 0x1A);
    mcu->fitAudioCodec(3);
    mcu->attachBridgeDevice(SimMicrocontroller::kAudioBus, 0x36, first);
    mcu->clearRecords();
    core.m_audioCodecId = 1;
    EXPECT_FALSE(core.Probe_AudioIC_Via_MCU());
    EXPECT_EQ(probedDevices(), (Bytes{0x36, 0x34}));
}

class BootMode : public ControlsTest {};

TEST_F(BootMode, EntryPutsTheMicrocontrollerIntoItsBootLoader) {
    ASSERT_EQ(mcu->workMode(), SimMicrocontroller::kApplicationMode);
    EXPECT_TRUE(KOVRSDK_Enter_Boot_Mode());
    EXPECT_EQ(mcu->workMode(), SimMicrocontroller::kBootLoaderMode);
    EXPECT_EQ(debug.text(), "M0_Enter_Boot_Mode\n");
    EXPECT_EQ(fileLog->infoMessages(), std::vector<std::string>{"This device has Enter_Boot_Mode"});
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(core.m_audioCodecId, 0xFF);
    EXPECT_EQ(KOVRSDK_Check_Is_Boot_Mode(), 1);
}

TEST_F(BootMode, EntryWithoutMicrocontrollerLogsAndReports) {
    plug(cardWithoutMcu());
    EXPECT_FALSE(KOVRSDK_Enter_Boot_Mode());
    // After the presence probe's own failed exchanges.
    const auto lines = fileLog->infoMessages();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"----------------------------------------", "[Enter boot mode]",
                                        "ERROR: No MCU detected"}));
    EXPECT_EQ(reported(), std::vector<std::string>{"[MCU_Info] ERROR: No MCU detected"});
    EXPECT_EQ(debug.text(), "");
}

TEST_F(BootMode, AFailedEntrySaysSo) {
    mcu->refuseBootLoaderJump(true);
    EXPECT_FALSE(KOVRSDK_Enter_Boot_Mode());
    EXPECT_TRUE(debug.text().ends_with("MCU Error:Enter Boot Mode Fail!\n")) << debug.text();
    EXPECT_EQ(fileLog->infoMessages().back(), "MCU Error:Enter Boot Mode Fail!");
    EXPECT_EQ(reported(), std::vector<std::string>{"Error: Enter Boot Mode Fail!"});
}

TEST_F(BootMode, EveryQueryCode) {
    struct Case {
        std::optional<uint8_t> workMode;  // no microcontroller when empty
        std::optional<std::string> checkSetting;
        uint8_t code;
    };
    const std::vector<Case> cases{
        {1, std::nullopt, 0},  // the application runs
        {0, std::nullopt, 1},  // the boot loader runs
        {7, std::nullopt, 7},
        {1, "1", 0},
        {1, "0", 1},
        {std::nullopt, std::nullopt, 0},  // the register cannot be read
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "work mode " << (row.workMode ? int{*row.workMode} : -1) << ", setting "
                                          << row.checkSetting.value_or("(absent)"));
        plug(row.workMode ? telvoran::sim::SimCardConfig{} : cardWithoutMcu());
        if (row.workMode) {
            mcu->setWorkMode(*row.workMode);
        }
        if (row.checkSetting) {
            core.m_settings["Check_boot_mode"] = *row.checkSetting;
        }
        EXPECT_EQ(KOVRSDK_Check_Is_Boot_Mode(), row.code);
    }
}

TEST_F(BootMode, GuardsRefuseBeforeTheCard) {
    const std::string notInitialised = "Please Initialization First!  ->  KOVRSDK_Init()\n";
    const std::string notSelected = "Please Select Device First!   ->  KOVRSDK_Select_Device()\n";
    core.m_initialized = 0;
    EXPECT_FALSE(KOVRSDK_Enter_Boot_Mode());
    EXPECT_EQ(KOVRSDK_Check_Is_Boot_Mode(), 0);
    EXPECT_FALSE(KOVRSDK_Check_Is_AudioIC_OnBoard());
    EXPECT_EQ(debug.text(), notInitialised + notInitialised + notInitialised);
    core.m_initialized = 1;
    core.m_deviceSelected = 0;
    debug.clear();
    EXPECT_FALSE(KOVRSDK_Enter_Boot_Mode());
    EXPECT_EQ(KOVRSDK_Check_Is_Boot_Mode(), 0);
    EXPECT_FALSE(KOVRSDK_Check_Is_AudioIC_OnBoard());
    EXPECT_EQ(debug.text(), notSelected + notSelected + notSelected);
    EXPECT_TRUE(card->trace().empty());
    EXPECT_TRUE(reported().empty());
}

} // namespace

#include <gtest/gtest.h>

#include "core/boundary_heap.h"
#include "flash/flash_chip_table.h"
#include "discovery_cards.h"
#include "support/debug_capture.h"
#include "support/sim_card_fixture.h"

using telvoran::sim::SimBus;
using telvoran::sim::SimCardConfig;
using telvoran::testing::cardConfig;
using telvoran::testing::DebugCapture;

namespace {

class SelectionTest : public telvoran::testing::SimCardTest {
protected:
    void SetUp() override {
        core.m_initialized = 1;
        core.m_scanned = 1;
    }

    bool select(const std::string& product, const std::string& vendor, const std::string& serial) {
        DeviceListEntry entry{nullptr, const_cast<char*>(serial.c_str()), const_cast<char*>(product.c_str()),
                              const_cast<char*>(vendor.c_str())};
        return core.selectDevice(&entry);
    }
};

TEST_F(SelectionTest, GuardsAndEntryChecks) {
    DebugCapture debug;
    DeviceListEntry missingSerial{nullptr, nullptr, const_cast<char*>("2700"), const_cast<char*>("ABCD")};
    EXPECT_FALSE(core.selectDevice(nullptr));
    EXPECT_FALSE(core.selectDevice(&missingSerial));
    EXPECT_FALSE(select("2700", "ABCD", std::string(128, 'S')));
    EXPECT_FALSE(select(std::string(62, '2'), "ABCD", "S"));
    // Ids past 16 bits would select another card once cut.
    EXPECT_FALSE(select("12700", "ABCD", "S"));
    EXPECT_FALSE(select("2700", "1ABCD", "S"));
    EXPECT_FALSE(select("2700", "ABCDABCDABCDABCDABCD", "S"));
    EXPECT_EQ(debug.text(), "The device information entered is incorrect!\n"
                            "The device information entered is incorrect!\n"
                            "The device information entered is incorrect!\n"
                            "The device information entered is incorrect!\n"
                            "The device information entered is incorrect!\n"
                            "The device information entered is incorrect!\n"
                            "The device information entered is incorrect!\n");
    EXPECT_EQ(core.m_updateState, VideoConsoleCore::kNoSelectionYet);

    debug.clear();
    core.m_scanned = 0;
    EXPECT_FALSE(select("2700", "ABCD", "S"));
    core.m_scanned = 1;
    core.m_updateState = VideoConsoleCore::kUpdating;
    EXPECT_FALSE(select("2700", "ABCD", "S"));
    EXPECT_EQ(debug.text(), "Please Scan Device First!     ->  KOVRSDK_Scan_DeviceList()\n"
                            "Cannot switch device when you update the firmware!\n");
    EXPECT_EQ(core.m_updateState, VideoConsoleCore::kUpdating);
}

TEST_F(SelectionTest, SelectedCardHasItsVersionsTypeAndLightDefaults) {
    auto card = SimBus::instance().attach(cardConfig(0x2700, "SEL1"));
    core.m_mcuFileSet = 1;
    core.m_acceptedMcuFilePath = "/earlier.bin";
    ASSERT_TRUE(select("2700", "abcd", "SEL1"));
    EXPECT_EQ(core.m_deviceSelected, 1);
    EXPECT_EQ(core.m_selecting, 0);
    EXPECT_EQ(core.m_updateState, VideoConsoleCore::kIdle);
    EXPECT_EQ(core.m_pidText, "0x2700");
    EXPECT_EQ(core.m_vidText, "0xabcd");
    EXPECT_EQ(core.m_mcuFwVersion, "0e.07.80.0202ff");
    EXPECT_EQ(core.m_usbFwVersion, "24.10.22.01");
    EXPECT_EQ(core.m_deviceType, 14);
    EXPECT_EQ(core.m_bytesPerBlock, 65536u);
    EXPECT_EQ(core.updateLight(VideoConsoleCore::kLightPhaseUpdating).value, 0x81);
    EXPECT_EQ(core.updateLight(VideoConsoleCore::kLightPhaseUpdating).blinkPeriodMs, 400);
    // A file accepted before the selection is forgotten.
    EXPECT_EQ(core.m_mcuFileSet, 0);
    EXPECT_TRUE(core.m_acceptedMcuFilePath.empty());
    ASSERT_NE(core.m_audioControlBlock, nullptr);
}

TEST_F(SelectionTest, DeviceTypeFromTheTableAndTheMicrocontroller) {
    struct Case {
        uint16_t productId;
        std::optional<uint8_t> mcuType;  // nothing: no microcontroller
        uint8_t expected;
    };
    const Case cases[] = {
        {0x2701, 0x0E, 14}, {0x2701, std::nullopt, 13}, {0x2701, 0x30, 13},
        {0x2702, 0x30, 255}, {0x2702, 0x0D, 13},
    };
    for (const Case& c : cases) {
        SimCardConfig config = cardConfig(c.productId, "TYPE");
        if (c.mcuType) {
            config.microcontroller->firmware.deviceType = *c.mcuType;
        } else {
            config.microcontroller.reset();
        }
        SimBus::instance().attach(config);
        ASSERT_TRUE(select(fmt::format("{:04X}", c.productId), "ABCD", "TYPE"));
        EXPECT_EQ(core.m_deviceType, c.expected) << std::hex << c.productId;
        SimBus::instance().detachAll();
    }
}

TEST_F(SelectionTest, UnknownTypeKeepsEarlierLightSettings) {
    SimCardConfig config = cardConfig(0x2702, "KEEP");
    config.microcontroller->firmware.deviceType = 0x30;
    SimBus::instance().attach(config);
    ASSERT_TRUE(select("2702", "ABCD", "KEEP"));
    EXPECT_EQ(core.m_deviceType, 255);
    EXPECT_EQ(core.updateLight(VideoConsoleCore::kLightPhaseUpdating).value, 0);
}

TEST_F(SelectionTest, PortModeNoticeFollowsTheOperatingState) {
    struct Case {
        uint8_t operatingState;
        const char* checkBootMode;
        const char* replacement;
        std::string expectedDebugTail;
    };
    const Case cases[] = {
        {1, nullptr, nullptr, "Please close your preview software, such as OBS.\n"},
        {0, nullptr, nullptr, "Don't run any preview software during updating firmware.\n"},
        {0, nullptr, "Quit capture programs", "Don't run any preview software during updating firmware.\n"},
        {1, "0", nullptr, "Device ID: 25\n"},
    };
    for (const Case& c : cases) {
        SimCardConfig config = cardConfig(0x2700, "NOTE");
        config.microcontroller->operatingState = c.operatingState;
        SimBus::instance().attach(config);
        core.m_settings.clear();
        if (c.checkBootMode) {
            core.m_settings["Check_boot_mode"] = c.checkBootMode;
        }
        if (c.replacement) {
            core.m_settings["msg_usb_port_3_Standby_Mode"] = c.replacement;
        }
        DebugCapture debug;
        ASSERT_TRUE(select("2700", "ABCD", "NOTE"));
        EXPECT_TRUE(debug.text().ends_with(c.expectedDebugTail)) << debug.text();
        SimBus::instance().detachAll();
    }
}

TEST_F(SelectionTest, CardWhoseVendorCollectionIsSecondIsSelected) {
    SimCardConfig mediaKeysFirst = cardConfig(0x2700, "KEYS");
    mediaKeysFirst.layout.consumerControlFirst = true;
    SimBus::instance().attach(mediaKeysFirst);
    DebugCapture debug;
    ASSERT_TRUE(select("2700", "ABCD", "KEYS"));
    EXPECT_EQ(core.m_deviceSelected, 1);
    EXPECT_TRUE(core.m_hidDevice.devicePath.ends_with("&col02")) << core.m_hidDevice.devicePath;
    EXPECT_NE(debug.text().find("HidDevices Got it!! and index: 1\n"), std::string::npos) << debug.text();
    EXPECT_NE(debug.text().find("UsagePage: 0xFF00  Usage: 0x1"), std::string::npos);
}

TEST_F(SelectionTest, FailingIdentificationIsRetriedTenTimes) {
    auto card = SimBus::instance().attach(cardConfig(0x2700, "RETRY"));
    card->failCommandCode(0x04);
    DebugCapture debug;
    EXPECT_FALSE(select("2700", "ABCD", "RETRY"));
    EXPECT_EQ(core.m_deviceSelected, 0);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_NE(debug.text().find(fmt::format("restart select device... error time: {}\n", i)), std::string::npos);
    }
    EXPECT_EQ(debug.text().find("error time: 11"), std::string::npos);
}

TEST_F(SelectionTest, NoMatchingInterfaceOrUnusableReportsFail) {
    DebugCapture debug;
    EXPECT_FALSE(select("2700", "ABCD", "NOBODY"));
    EXPECT_NE(debug.text().find("[Select Device] No valid device found.\n"), std::string::npos);

    SimCardConfig small = cardConfig(0x2700, "SMALL");
    small.layout = telvoran::sim::smallReportLayout();
    SimBus::instance().attach(small);
    debug.clear();
    EXPECT_FALSE(select("2700", "ABCD", "SMALL"));
    EXPECT_TRUE(debug.text().ends_with("Error initializing flash and RW buffer!\n")) << debug.text();
    EXPECT_EQ(core.m_deviceSelected, 0);
}

} // namespace

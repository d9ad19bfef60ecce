#include <gtest/gtest.h>

#include "support/debug_capture.h"
#include "support/sim_card_fixture.h"

using telvoran::testing::DebugCapture;

namespace {

struct Seen {
    int calls = 0;
    std::string info;
    std::string detail;
    uint16_t width = 0, height = 0, frameRate = 0;
};
Seen g_seen;

bool recordState(DeviceStateInfo* record) {
    ++g_seen.calls;
    g_seen.info = record->info ? record->info : "(null)";
    g_seen.detail = record->detail ? record->detail : "(null)";
    g_seen.width = record->videoWidth;
    g_seen.height = record->videoHeight;
    g_seen.frameRate = record->videoFrameRate;
    return true;
}

class InformationQueryTest : public telvoran::testing::SimCardTest {
protected:
    void SetUp() override {
        card = attachAndSelect();
        core.m_initialized = 1;
        core.m_deviceSelected = 1;
        core.m_usbFwVersion = "9.9.9.9";
        core.Open_CB_Device_StateInfo(&recordState);
        g_seen = {};
    }
    std::shared_ptr<telvoran::sim::SimCard> card;
};

TEST_F(InformationQueryTest, HdmiTextIsLowerCaseHexOfTwentyFourAnswerBytes) {
    std::vector<uint8_t> answer(24, 0);
    ASSERT_TRUE(card->setHdmiInfo(answer));
    EXPECT_EQ(core.getHdmiInfo(), 1);
    std::string zeros = "[HDMI_info] 00";
    for (int i = 1; i < 24; ++i) {
        zeros += " 00";
    }
    EXPECT_EQ(g_seen.info, zeros);
    EXPECT_EQ(g_seen.info.size(), 83u);

    answer[0] = 0xAB;
    answer[23] = 0x0F;
    ASSERT_TRUE(card->setHdmiInfo(answer));
    EXPECT_EQ(core.getHdmiInfo(), 1);
    EXPECT_TRUE(g_seen.info.starts_with("[HDMI_info] ab 00"));
    EXPECT_TRUE(g_seen.info.ends_with(" 00 0f"));
}

TEST_F(InformationQueryTest, UsbInformationExample) {
    ASSERT_TRUE(card->setUsbInfo({0x07, 0x80, 0x04, 0x38, 60, 2}));
    EXPECT_EQ(core.getUsbAppInfo(), 1);
    EXPECT_EQ(g_seen.info, "[APP_info] Resolution=1920x1080 FrameRate=60 ColorFormat=YUYV");
    EXPECT_EQ(g_seen.width, 1920);
    EXPECT_EQ(g_seen.height, 1080);
    EXPECT_EQ(g_seen.frameRate, 60);
    EXPECT_EQ(g_seen.detail, "YUYV");
    EXPECT_EQ(core.m_usbAppInfoText, "YUYV");
}

TEST_F(InformationQueryTest, UnnamedColourAndHighFrameRateStayUnsigned) {
    ASSERT_TRUE(card->setUsbInfo({0x05, 0x00, 0x02, 0xD0, 200, 5}));
    EXPECT_EQ(core.getUsbAppInfo(), 1);
    EXPECT_EQ(g_seen.info, "[APP_info] Resolution=1280x720 FrameRate=200 ColorFormat=0");
    EXPECT_EQ(g_seen.frameRate, 200);
    EXPECT_EQ(g_seen.detail, "");
}

TEST_F(InformationQueryTest, VersionGateRefusesLowAndShortTexts) {
    for (const char* version : {"0.0.0.0", "", "1.2.3", "00000000000"}) {
        core.m_usbFwVersion = version;
        g_seen = {};
        card->clearTrace();
        EXPECT_EQ(core.getUsbAppInfo(), 0) << version;
        EXPECT_EQ(g_seen.info, "[APP_info] ERROR: Firmware version too low") << version;
        EXPECT_TRUE(card->trace().empty()) << version;
    }
}

TEST_F(InformationQueryTest, FailedReadsReturnZeroWithoutCallback) {
    card->failCommandCode(0x0B);
    card->failCommandCode(0x0D);
    EXPECT_EQ(core.getHdmiInfo(), 0);
    EXPECT_EQ(core.getUsbAppInfo(), 0);
    EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(InformationQueryTest, GuardsRefuseWithTheirTexts) {
    DebugCapture debug;
    core.m_deviceSelected = 0;
    EXPECT_EQ(core.getHdmiInfo(), 0);
    core.m_initialized = 0;
    EXPECT_EQ(core.getUsbAppInfo(), 0);
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(debug.text(), "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"
                            "Please Initialization First!  ->  KOVRSDK_Init()\n");
}

TEST_F(InformationQueryTest, WithoutCallbackTheQueryStillRuns) {
    core.Open_CB_Device_StateInfo(nullptr);
    EXPECT_EQ(core.getHdmiInfo(), 1);
    EXPECT_EQ(g_seen.calls, 0);
}

} // namespace

#include <gtest/gtest.h>

#include "support/sim_card_fixture.h"

namespace {

std::vector<std::string> g_infos;

bool recordInfo(DeviceStateInfo* record) {
    g_infos.emplace_back(record->info ? record->info : "(null)");
    return true;
}

class McuInformationTest : public telvoran::testing::SimCardTest {
protected:
    void start(telvoran::sim::SimCardConfig config = {}) {
        card = attachAndSelect(std::move(config));
        core.m_initialized = 1;
        core.m_deviceSelected = 1;
        core.Open_CB_Device_StateInfo(&recordInfo);
        g_infos.clear();
    }
    std::shared_ptr<telvoran::sim::SimCard> card;
};

constexpr const char* kRegisterPart =
    "[MCU_Info] a0=0e a2=80 02=00 0c=01 0e=00 10=00 11=00 12=00 13=00 14=00 15=00 16=00 17=00 c6=00 ";

TEST_F(McuInformationTest, RegistersAndEdidVerdicts) {
    struct Case {
        std::vector<uint8_t> edid;
        std::string tail;
    };
    const Case cases[] = {
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x1E, 0x6D, 0x01, 0x02},
         "EDID: true, 00 ff ff ff ff ff ff 00 1e 6d 01 02"},
        {{0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         "EDID: true, 00 00 00 00 ff 00 00 00 00 00 00 00"},
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02, 0x03, 0x04},
         "EDID: false, 12 34 56 78 9a bc de f0 01 02 03 04"},
    };
    start();
    for (const Case& c : cases) {
        telvoran::sim::Edid edid{};
        std::copy(c.edid.begin(), c.edid.end(), edid.begin());
        card->microcontroller()->edidSource()->setEdid(edid);
        g_infos.clear();
        EXPECT_EQ(core.getMcuInfo(), 1);
        ASSERT_EQ(g_infos.size(), 1u);
        EXPECT_EQ(g_infos[0], kRegisterPart + c.tail);
    }
}

TEST_F(McuInformationTest, BusyBridgeEndsWithTheTimeoutText) {
    start();
    card->microcontroller()->setBridgeStuckBusy(true);
    EXPECT_EQ(core.getMcuInfo(), 1);
    ASSERT_EQ(g_infos.size(), 1u);
    EXPECT_EQ(g_infos[0], std::string(kRegisterPart) + "TX_EDID: Iic Timeout!");
}

TEST_F(McuInformationTest, NoMicrocontrollerAndRefusals) {
    telvoran::sim::SimCardConfig config;
    config.microcontroller.reset();
    start(config);
    EXPECT_EQ(core.getMcuInfo(), 0);
    EXPECT_EQ(g_infos, (std::vector<std::string>{"[MCU_Info] ERROR: No MCU detected"}));

    g_infos.clear();
    core.m_updateState = VideoConsoleCore::kUpdating;
    EXPECT_EQ(core.getMcuInfo(), 0);
    EXPECT_TRUE(g_infos.empty());
}

} // namespace

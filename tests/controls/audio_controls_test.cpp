// Audio volumes and mutes, plug-in states and the video lock through the
// exported functions, against the simulated microcontroller's registers.
#include "controls/controls_fixture.h"

namespace {

using telvoran::testing::ControlsTest;
using Bytes = std::vector<uint8_t>;

using Getter = bool (*)(uint8_t*);
using Setter = bool (*)(uint8_t);

struct AudioPair {
    const char* name;
    Getter get;
    Setter set;
    uint8_t readRegister;
    uint8_t writeRegister;
};

const std::vector<AudioPair> kAudioPairs{
    {"HP out volume", KOVRSDK_Audio_Get_HP_Out_Volume, KOVRSDK_Audio_Set_HP_Out_Volume, 0x10, 0x10},
    {"MIC in volume", KOVRSDK_Audio_Get_MIC_In_Volume, KOVRSDK_Audio_Set_MIC_In_Volume, 0x11, 0x11},
    {"AUX in volume", KOVRSDK_Audio_Get_AUX_In_Volume, KOVRSDK_Audio_Set_AUX_In_Volume, 0x12, 0x12},
    {"HDMI side-tone volume", KOVRSDK_Audio_Get_HDMI_SideTone_Volume, KOVRSDK_Audio_Set_HDMI_SideTone_Volume, 0x12,
     0x12},
    {"HP out mute", KOVRSDK_Audio_Get_HP_Out_Mute, KOVRSDK_Audio_Set_HP_Out_Mute, 0x13, 0x18},
    {"MIC in mute", KOVRSDK_Audio_Get_MIC_In_Mute, KOVRSDK_Audio_Set_MIC_In_Mute, 0x14, 0x19},
    {"AUX in mute", KOVRSDK_Audio_Get_AUX_In_Mute, KOVRSDK_Audio_Set_AUX_In_Mute, 0x15, 0x1A},
    {"HDMI side-tone mute", KOVRSDK_Audio_Get_HDMI_SideTone_Mute, KOVRSDK_Audio_Set_HDMI_SideTone_Mute, 0x15, 0x1A},
};

class AudioControls : public ControlsTest {};

TEST_F(AudioControls, EachGetAndSetUsesItsRegisterAndPassesValuesUnchanged) {
    for (const AudioPair& pair : kAudioPairs) {
        SCOPED_TRACE(pair.name);
        forgetTraffic();
        ASSERT_TRUE(pair.set(37));
        EXPECT_EQ(mcuWrites(), (std::vector<std::pair<uint8_t, Bytes>>{{pair.writeRegister, {37}}}));
        EXPECT_EQ(mcu->registerValue(pair.readRegister), 37);

        mcu->setRegister(pair.readRegister, 0xC3);
        uint8_t value = 0;
        ASSERT_TRUE(pair.get(&value));
        EXPECT_EQ(value, 0xC3) << "no range check, no translation";
        EXPECT_EQ(mcuRegistersRead(), Bytes{pair.readRegister});
    }
}

TEST_F(AudioControls, PlugInStatesAndVideoLockReadTheirRegisters) {
    struct Query {
        const char* name;
        Getter get;
        uint8_t reg;
    };
    const std::vector<Query> queries{
        {"HP/MIC plug-in", KOVRSDK_Get_HP_Mic_PlugIn, 0x16},
        {"line-in plug-in", KOVRSDK_Get_Line_In_PlugIn, 0x17},
        {"HDMI video locked", KOVRSDK_Get_HDMI_Video_Locked, 0x0C},
    };
    for (const Query& query : queries) {
        for (const uint8_t state : {0, 1}) {
            SCOPED_TRACE(query.name);
            mcu->setRegister(query.reg, state);
            uint8_t value = 0xEE;
            ASSERT_TRUE(query.get(&value));
            EXPECT_EQ(value, state);
        }
    }
    EXPECT_TRUE(debug.text().empty()) << "no guards and no messages";
}

TEST_F(AudioControls, WithoutMicrocontrollerReadsFailAndTheVideoLockLeavesItsValue) {
    plug(cardWithoutMcu());
    uint8_t value = 0xEE;
    EXPECT_FALSE(KOVRSDK_Get_HP_Mic_PlugIn(&value));
    EXPECT_EQ(value, 0) << "a failed read hands back 0";
    value = 0xEE;
    EXPECT_FALSE(KOVRSDK_Get_Line_In_PlugIn(&value));
    EXPECT_EQ(value, 0);
    value = 0xEE;
    EXPECT_FALSE(KOVRSDK_Get_HDMI_Video_Locked(&value));
    EXPECT_EQ(value, 0xEE) << "the lock is only read once a microcontroller answered";
    value = 0xEE;
    EXPECT_FALSE(KOVRSDK_Audio_Get_HP_Out_Volume(&value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(KOVRSDK_Audio_Set_HP_Out_Volume(5));
}

TEST_F(AudioControls, BeforeAnySelectionEveryGetterFailsWithZero) {
    VideoConsoleCore::VideoConsoleCoreImp unselected;
    using Worker = bool (VideoConsoleCore::VideoConsoleCoreImp::*)(uint8_t, uint8_t*);
    for (const Worker worker :
         {&Core::Audio_AUX_In_Mute, &Core::Audio_AUX_In_Volume, &Core::Audio_HP_Out_Mute, &Core::Audio_HP_Out_Volume,
          &Core::Audio_MIC_In_Mute, &Core::Audio_MIC_In_Volume}) {
        uint8_t value = 0xEE;
        EXPECT_FALSE((unselected.*worker)(1, &value));
        EXPECT_EQ(value, 0);
        EXPECT_FALSE((unselected.*worker)(0, &value));
    }
    uint8_t value = 0xEE;
    EXPECT_FALSE(unselected.Get_HP_Mic_PlugIn(&value));
    EXPECT_EQ(value, 0);
}

TEST_F(AudioControls, NullOutPointersAreRefusedWithoutTouchingTheCard) {
    for (const AudioPair& pair : kAudioPairs) {
        EXPECT_FALSE(pair.get(nullptr)) << pair.name;
    }
    EXPECT_FALSE(KOVRSDK_Get_HP_Mic_PlugIn(nullptr));
    EXPECT_FALSE(KOVRSDK_Get_Line_In_PlugIn(nullptr));
    EXPECT_FALSE(KOVRSDK_Get_HDMI_Video_Locked(nullptr));
    EXPECT_FALSE(KOVRSDK_Get_HDCP_Rx_Key(nullptr));
    EXPECT_TRUE(card->trace().empty());
}

TEST_F(AudioControls, WorkersTakeOnlyTheGetAndSetModes) {
    uint8_t value = 9;
    EXPECT_FALSE(core.Audio_HP_Out_Volume(2, &value));
    EXPECT_FALSE(core.HDCP_Enable(2, &value));
    EXPECT_TRUE(card->trace().empty());
}

} // namespace

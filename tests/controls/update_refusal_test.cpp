// No control reaches the card while a firmware update runs: the update
// thread owns the transport and the microcontroller until it ends.
#include <array>
#include <functional>

#include "controls/controls_fixture.h"

namespace {

using telvoran::testing::ControlsTest;

class DuringAnUpdate : public ControlsTest {};

TEST_F(DuringAnUpdate, EveryControlRefusesAndSendsNothing) {
    struct Control {
        const char* name;
        std::function<bool()> run;
    };
    uint8_t value = 0xEE;
    const std::array<uint8_t, 16> block{15};
    const std::vector<Control> controls{
        {"HP out volume get", [&] { return KOVRSDK_Audio_Get_HP_Out_Volume(&value); }},
        {"HP out volume set", [] { return KOVRSDK_Audio_Set_HP_Out_Volume(3); }},
        {"MIC in mute set", [] { return KOVRSDK_Audio_Set_MIC_In_Mute(1); }},
        {"side-tone mute get", [&] { return KOVRSDK_Audio_Get_HDMI_SideTone_Mute(&value); }},
        {"side-tone volume set", [] { return KOVRSDK_Audio_Set_HDMI_SideTone_Volume(37); }},
        {"HP/MIC plug-in", [&] { return KOVRSDK_Get_HP_Mic_PlugIn(&value); }},
        {"line-in plug-in", [&] { return KOVRSDK_Get_Line_In_PlugIn(&value); }},
        {"video lock", [&] { return KOVRSDK_Get_HDMI_Video_Locked(&value); }},
        {"HDCP get", [&] { return KOVRSDK_Get_HDCP_Rx_Key(&value); }},
        {"HDCP set", [] { return KOVRSDK_Set_HDCP_Rx_Key(1); }},
        {"save", [] { return KOVRSDK_Save_Audio_HDCP_Parameters(); }},
        {"codec check", [] { return KOVRSDK_Check_Is_AudioIC_OnBoard(); }},
        {"codec probe", [this] { return core.Probe_AudioIC_Via_MCU(); }},
        {"boot mode entry", [] { return KOVRSDK_Enter_Boot_Mode(); }},
        {"boot mode query", [] { return KOVRSDK_Check_Is_Boot_Mode() != 0; }},
        {"save request",
         [this] {
             core.Request_Save_Parameters();
             return false;
         }},
        {"LED read", [this] { return !core.Read_Led_Parameters().empty(); }},
        {"LED reset",
         [this] {
             core.Reset_Led_Parameters();
             return false;
         }},
        {"LED clear",
         [this] {
             core.Clear_Led_Parameters();
             return false;
         }},
        {"colour preview",
         [this] {
             core.Preview_Light_Color({1, 2, 3});
             return false;
         }},
        {"light mode",
         [this] {
             core.Apply_Light_Mode(4);
             return false;
         }},
        {"colour write", [&] { return core.Write_Light_Colors(block); }},
        {"light update flag", [&] { return core.Led_Update_Flag(0, &value); }},
        {"light access", [this] { return core.Begin_Light_Access() || core.End_Light_Access(); }},
        {"bridge status", [this] { return core.Poll_MCU_I2C_Status(); }},
    };
    core.m_settings["CheckAudioViaMCUI2C"] = "1";
    core.m_updateState = VideoConsoleCore::kUpdating;
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        value = 0xEE;
        EXPECT_FALSE(control.run());
        EXPECT_EQ(value, 0xEE);
    }
    EXPECT_TRUE(card->trace().empty()) << "nothing reached the card";
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(elapsedMs(), 0.0);
}

} // namespace

// Exports of the card controls: audio, plug-in and video-lock states, HDCP,
// the parameter save, the audio codec check and the boot loader.
#include "core/export_guard.h"
#include "core/video_console_core.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

namespace {
constexpr uint8_t kModeSet = 0;
constexpr uint8_t kModeGet = 1;
} // namespace

extern "C" {

TELVORAN_API bool KOVRSDK_Audio_Get_AUX_In_Mute(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_AUX_In_Mute(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Audio_Set_AUX_In_Mute(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_AUX_In_Mute(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Audio_Get_HP_Out_Mute(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_HP_Out_Mute(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Audio_Set_HP_Out_Mute(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_HP_Out_Mute(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Audio_Get_MIC_In_Mute(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_MIC_In_Mute(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Audio_Set_MIC_In_Mute(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_MIC_In_Mute(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Audio_Get_AUX_In_Volume(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_AUX_In_Volume(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Audio_Set_AUX_In_Volume(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_AUX_In_Volume(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Audio_Get_HP_Out_Volume(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_HP_Out_Volume(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Audio_Set_HP_Out_Volume(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_HP_Out_Volume(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Audio_Get_MIC_In_Volume(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_MIC_In_Volume(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Audio_Set_MIC_In_Volume(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_MIC_In_Volume(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Audio_Get_HDMI_SideTone_Mute(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_AUX_In_Mute(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Audio_Set_HDMI_SideTone_Mute(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_AUX_In_Mute(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Audio_Get_HDMI_SideTone_Volume(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_AUX_In_Volume(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Audio_Set_HDMI_SideTone_Volume(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Audio_AUX_In_Volume(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Get_HDMI_Video_Locked(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Get_HDMI_Video_Locked(value); });
}

TELVORAN_API bool KOVRSDK_Get_HP_Mic_PlugIn(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Get_HP_Mic_PlugIn(value); });
}

TELVORAN_API bool KOVRSDK_Get_Line_In_PlugIn(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Get_Line_In_PlugIn(value); });
}

TELVORAN_API bool KOVRSDK_Get_HDCP_Rx_Key(uint8_t* value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.HDCP_Enable(kModeGet, value); });
}

TELVORAN_API bool KOVRSDK_Set_HDCP_Rx_Key(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.HDCP_Enable(kModeSet, &value); });
}

TELVORAN_API bool KOVRSDK_Save_Audio_HDCP_Parameters(void) {
    return guardedExport(false, [] { return g_VideoConsoleCore.Save_Audio_HDCP_Parameters(); });
}

TELVORAN_API bool KOVRSDK_Check_Is_AudioIC_OnBoard(void) {
    return guardedExport(false, [] { return g_VideoConsoleCore.Check_Audio(); });
}

TELVORAN_API bool KOVRSDK_Enter_Boot_Mode(void) {
    return guardedExport(false, [] { return g_VideoConsoleCore.Enter_Boot_Mode(); });
}

TELVORAN_API uint8_t KOVRSDK_Check_Is_Boot_Mode(void) {
    return guardedExport(uint8_t{0}, [] { return g_VideoConsoleCore.Check_Is_Boot_Mode(); });
}

} // extern "C"

// The microcontroller's audio registers, one byte each. A mute is read from
// one register and written to another; values pass unchanged.
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
constexpr uint8_t kHdmiVideoLockedRegister = 0x0C;
constexpr uint8_t kHpOutVolumeRegister = 0x10;
constexpr uint8_t kMicInVolumeRegister = 0x11;
constexpr uint8_t kAuxInVolumeRegister = 0x12;
constexpr uint8_t kHpOutMuteReadRegister = 0x13;
constexpr uint8_t kMicInMuteReadRegister = 0x14;
constexpr uint8_t kAuxInMuteReadRegister = 0x15;
constexpr uint8_t kHpMicPlugInRegister = 0x16;
constexpr uint8_t kLineInPlugInRegister = 0x17;
constexpr uint8_t kHpOutMuteWriteRegister = 0x18;
constexpr uint8_t kMicInMuteWriteRegister = 0x19;
constexpr uint8_t kAuxInMuteWriteRegister = 0x1A;
} // namespace

bool VideoConsoleCoreImp::Get_HP_Out_Volume_Reg(uint8_t* value) { return mcuRegRead(kHpOutVolumeRegister, value); }
bool VideoConsoleCoreImp::Set_HP_Out_Volume_Reg(uint8_t value) { return mcuRegWrite(kHpOutVolumeRegister, value); }
bool VideoConsoleCoreImp::Get_MIC_In_Volume_Reg(uint8_t* value) { return mcuRegRead(kMicInVolumeRegister, value); }
bool VideoConsoleCoreImp::Set_MIC_In_Volume_Reg(uint8_t value) { return mcuRegWrite(kMicInVolumeRegister, value); }
bool VideoConsoleCoreImp::Get_AUX_In_Volume_Reg(uint8_t* value) { return mcuRegRead(kAuxInVolumeRegister, value); }
bool VideoConsoleCoreImp::Set_AUX_In_Volume_Reg(uint8_t value) { return mcuRegWrite(kAuxInVolumeRegister, value); }
bool VideoConsoleCoreImp::Get_HP_Out_Mute_Reg(uint8_t* value) { return mcuRegRead(kHpOutMuteReadRegister, value); }
bool VideoConsoleCoreImp::Set_HP_Out_Mute_Reg(uint8_t value) { return mcuRegWrite(kHpOutMuteWriteRegister, value); }
bool VideoConsoleCoreImp::Get_MIC_In_Mute_Reg(uint8_t* value) { return mcuRegRead(kMicInMuteReadRegister, value); }
bool VideoConsoleCoreImp::Set_MIC_In_Mute_Reg(uint8_t value) { return mcuRegWrite(kMicInMuteWriteRegister, value); }
bool VideoConsoleCoreImp::Get_AUX_In_Mute_Reg(uint8_t* value) { return mcuRegRead(kAuxInMuteReadRegister, value); }
bool VideoConsoleCoreImp::Set_AUX_In_Mute_Reg(uint8_t value) { return mcuRegWrite(kAuxInMuteWriteRegister, value); }
bool VideoConsoleCoreImp::Get_HP_Mic_PlugIn_Reg(uint8_t* value) { return mcuRegRead(kHpMicPlugInRegister, value); }
bool VideoConsoleCoreImp::Get_Line_In_PlugIn_Reg(uint8_t* value) { return mcuRegRead(kLineInPlugInRegister, value); }
bool VideoConsoleCoreImp::Get_HDMI_Video_Locked_Reg(uint8_t* value) {
    return mcuRegRead(kHdmiVideoLockedRegister, value);
}

} // namespace VideoConsoleCore

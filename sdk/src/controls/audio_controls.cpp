// Audio volumes and mutes, the plug-in states and the HDMI video lock. These
// have no guards and no messages: before a selection every transfer fails.
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

constexpr uint8_t kModeSet = 0;
constexpr uint8_t kModeGet = 1;

using RegisterGetter = bool (VideoConsoleCoreImp::*)(uint8_t*);
using RegisterSetter = bool (VideoConsoleCoreImp::*)(uint8_t);

bool audioWorker(VideoConsoleCoreImp& core, uint8_t mode, uint8_t* value, RegisterGetter get, RegisterSetter set) {
    if (value == nullptr || core.controlsBlockedByUpdate()) {
        return false;
    }
    switch (mode) {
    case kModeGet: return (core.*get)(value);
    case kModeSet: return (core.*set)(*value);
    default: return false;
    }
}

bool oneRegisterQuery(VideoConsoleCoreImp& core, uint8_t* value, RegisterGetter get) {
    if (value == nullptr || core.controlsBlockedByUpdate()) {
        return false;
    }
    return (core.*get)(value);
}

} // namespace

bool VideoConsoleCoreImp::controlsBlockedByUpdate() const { return m_updateState.load() == kUpdating; }

bool VideoConsoleCoreImp::Audio_AUX_In_Mute(uint8_t mode, uint8_t* value) {
    return audioWorker(*this, mode, value, &VideoConsoleCoreImp::Get_AUX_In_Mute_Reg,
                       &VideoConsoleCoreImp::Set_AUX_In_Mute_Reg);
}

bool VideoConsoleCoreImp::Audio_AUX_In_Volume(uint8_t mode, uint8_t* value) {
    return audioWorker(*this, mode, value, &VideoConsoleCoreImp::Get_AUX_In_Volume_Reg,
                       &VideoConsoleCoreImp::Set_AUX_In_Volume_Reg);
}

bool VideoConsoleCoreImp::Audio_HP_Out_Mute(uint8_t mode, uint8_t* value) {
    return audioWorker(*this, mode, value, &VideoConsoleCoreImp::Get_HP_Out_Mute_Reg,
                       &VideoConsoleCoreImp::Set_HP_Out_Mute_Reg);
}

bool VideoConsoleCoreImp::Audio_HP_Out_Volume(uint8_t mode, uint8_t* value) {
    return audioWorker(*this, mode, value, &VideoConsoleCoreImp::Get_HP_Out_Volume_Reg,
                       &VideoConsoleCoreImp::Set_HP_Out_Volume_Reg);
}

bool VideoConsoleCoreImp::Audio_MIC_In_Mute(uint8_t mode, uint8_t* value) {
    return audioWorker(*this, mode, value, &VideoConsoleCoreImp::Get_MIC_In_Mute_Reg,
                       &VideoConsoleCoreImp::Set_MIC_In_Mute_Reg);
}

bool VideoConsoleCoreImp::Audio_MIC_In_Volume(uint8_t mode, uint8_t* value) {
    return audioWorker(*this, mode, value, &VideoConsoleCoreImp::Get_MIC_In_Volume_Reg,
                       &VideoConsoleCoreImp::Set_MIC_In_Volume_Reg);
}

bool VideoConsoleCoreImp::Get_HP_Mic_PlugIn(uint8_t* value) {
    return oneRegisterQuery(*this, value, &VideoConsoleCoreImp::Get_HP_Mic_PlugIn_Reg);
}

bool VideoConsoleCoreImp::Get_Line_In_PlugIn(uint8_t* value) {
    return oneRegisterQuery(*this, value, &VideoConsoleCoreImp::Get_Line_In_PlugIn_Reg);
}

bool VideoConsoleCoreImp::Get_HDMI_Video_Locked(uint8_t* value) {
    if (value == nullptr || controlsBlockedByUpdate() || !Check_MCU()) {
        return false;
    }
    return Get_HDMI_Video_Locked_Reg(value);
}

} // namespace VideoConsoleCore

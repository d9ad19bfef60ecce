// The controller's audio command and audio query.
#include <chrono>
#include <cstring>

#include "classapi/tool_core_controller.h"
#include "core/export_guard.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

using telvoran::lockedCall;

namespace {
// Positions in AudioState (as in AudioControl).
enum AudioStateByte : size_t {
    kAuxInMute = 2,
    kHpOutMute = 3,
    kMicInMute = 4,
    kHdcpEnable = 5,
    kAuxInVolume = 6,
    kHpOutVolume = 7,
    kMicInVolume = 8,
};

// Positions in the audio-control block the audio-info callback receives.
enum AudioBlockByte : size_t {
    kBlockAuxInMute = 1,
    kBlockHpOutMute = 2,
    kBlockMicInMute = 3,
    kBlockHdcpEnable = 4,
    kBlockPlugIn = 5,
    kBlockVideoLocked = 6,
    kBlockAuxInVolume = 7,
    kBlockHpOutVolume = 8,
    kBlockMicInVolume = 9,
};

std::array<uint8_t, 10>& audioControlBlock(VideoConsoleCoreImp& core) {
    if (!core.m_audioControlBlock) {
        core.m_audioControlBlock = std::make_unique<std::array<uint8_t, 10>>();
    }
    return *core.m_audioControlBlock;
}

AudioState audioStateOf(const AudioControl& command) {
    AudioState state{};
    static_assert(sizeof(AudioControl) >= sizeof(AudioState));
    std::memcpy(state.data(), &command, state.size());
    return state;
}
} // namespace

bool ToolCoreControllerImp::parseAudioControl(void* input) {
    return lockedCall([&] {
        const auto* command = static_cast<const AudioControl*>(input);
        return command != nullptr && ready() && audioCommand(*command);
    });
}

bool ToolCoreControllerImp::audioCommand(const AudioControl& command) {
    if (command.readRequest != 0) {
        cb_GetAudioInfo();
        return false;
    }
    VideoConsoleCoreImp& core = *session();
    // The controller's own copy: the caller may reuse its record at once.
    AudioState wanted = audioStateOf(command);
    const AudioState last = m_record->lastAudioState.value_or(AudioState{});
    std::array<uint8_t, 10>& block = audioControlBlock(core);
    const auto changed = [&](size_t at) { return wanted[at] != last[at]; };

    if (changed(kAuxInMute)) {
        core.Audio_AUX_In_Mute(0, &wanted[kAuxInMute]);
    }
    if (changed(kHpOutMute)) {
        core.Audio_HP_Out_Mute(0, &wanted[kHpOutMute]);
    }
    if (changed(kMicInMute)) {
        core.Audio_MIC_In_Mute(0, &wanted[kMicInMute]);
    }
    if (changed(kAuxInVolume)) {
        core.Audio_AUX_In_Volume(0, &wanted[kAuxInVolume]);
        block[kBlockAuxInVolume] = wanted[kAuxInVolume];
    }
    if (changed(kHpOutVolume)) {
        core.Audio_HP_Out_Volume(0, &wanted[kHpOutVolume]);
        block[kBlockHpOutVolume] = wanted[kHpOutVolume];
    }
    if (changed(kMicInVolume)) {
        core.Audio_MIC_In_Volume(0, &wanted[kMicInVolume]);
        block[kBlockMicInVolume] = wanted[kMicInVolume];
    }
    if (changed(kHdcpEnable)) {
        core.HDCP_Enable(0, &wanted[kHdcpEnable]);
    }
    core.Request_Save_Parameters();
    if (command.reportAfterApply != 0) {
        cb_GetAudioInfo();
    }
    m_record->lastAudioState = audioStateOf(command);
    return true;
}

void ToolCoreControllerImp::cb_GetAudioInfo() {
    lockedCall([&] {
        if (!ready()) {
            return false;
        }
        VideoConsoleCoreImp& core = *session();
        uint8_t auxInVolume = 6;
        uint8_t hpOutVolume = 9;
        uint8_t micInVolume = 6;
        uint8_t auxInMute = 0;
        uint8_t hpOutMute = 0;
        uint8_t micInMute = 0;
        uint8_t hdcpEnable = 1;
        uint8_t plugIn = 0;
        uint8_t videoLocked = 0;
        telvoran::platform::clock().sleepFor(std::chrono::milliseconds(50));
        core.Audio_AUX_In_Volume(1, &auxInVolume);
        core.Audio_MIC_In_Volume(1, &micInVolume);
        core.Audio_HP_Out_Volume(1, &hpOutVolume);
        core.Audio_AUX_In_Mute(1, &auxInMute);
        core.Audio_MIC_In_Mute(1, &micInMute);
        core.Audio_HP_Out_Mute(1, &hpOutMute);
        core.Get_HP_Mic_PlugIn(&plugIn);
        core.Get_HDMI_Video_Locked(&videoLocked);
        core.HDCP_Enable(1, &hdcpEnable);

        std::array<uint8_t, 10>& block = audioControlBlock(core);
        block[kBlockAuxInMute] = auxInMute;
        block[kBlockHpOutMute] = hpOutMute;
        block[kBlockMicInMute] = micInMute;
        block[kBlockHdcpEnable] = hdcpEnable;
        block[kBlockPlugIn] = plugIn;
        block[kBlockVideoLocked] = videoLocked;
        block[kBlockAuxInVolume] = auxInVolume;
        block[kBlockHpOutVolume] = hpOutVolume;
        block[kBlockMicInVolume] = micInVolume;
        m_record->lastAudioState =
            AudioState{0, 0, auxInMute, hpOutMute, micInMute, hdcpEnable, auxInVolume, hpOutVolume, micInVolume};

        // Handed over when the command is done; an exception of the
        // caller's callback goes back to the caller.
        telvoran::RecordsAfterCall::deliverAfterCall([&core] {
            if (void* callback = core.m_cbAudioInfo.load(); callback != nullptr && core.m_audioControlBlock) {
                reinterpret_cast<ToolCoreCallback>(callback)(core.m_audioControlBlock->data());
            }
        });
        return true;
    });
}

} // namespace VideoConsoleCore

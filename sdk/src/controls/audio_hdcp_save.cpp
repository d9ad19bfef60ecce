// Storing the audio and HDCP settings in the microcontroller for good.
#include <array>

#include "controls/parameter_save.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
constexpr uint8_t kSaveAudioHdcp = 1;
constexpr SaveWait kAudioSaveWait{0x01, 30};
constexpr const char* kIicAccessFail = "Iic Access Fail!";
} // namespace

bool VideoConsoleCoreImp::Save_Audio_HDCP_Parameters() {
    if (!guardInitialized() || !guardSelected() ||
        !guardNotUpdating("Cannot Save_Parameters when you update the firmware!\n")) {
        return false;
    }
    std::array<uint8_t, 2> command{kSaveRegister, kSaveAudioHdcp};
    const auto result = runParameterSave(*this, command, kAudioSaveWait);
    if (!result || result->outcome == SaveOutcome::ReadFailed) {
        debugOut(kIicAccessFail);
        return false;
    }
    // A save still busy after the last read ends without a word.
    if (result->outcome == SaveOutcome::StillBusy) {
        return false;
    }
    debugOut(saveStatusText("Parameters", result->status));
    return result->status == 0x00;
}

void VideoConsoleCoreImp::Request_Save_Parameters() {
    if (controlsBlockedByUpdate()) {
        return;
    }
    mcuRegWrite(kSaveRegister, kSaveAudioHdcp);
}

} // namespace VideoConsoleCore

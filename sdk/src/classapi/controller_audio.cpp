// The controller's audio command and audio query.
#include <chrono>
#include <cstring>

#include "classapi/tool_core_controller.h"
#include "core/export_guard.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

using telvoran::guardedExport;

namespace {
AudioState audioStateOf(const AudioControl& command) {
    AudioState state{};
    static_assert(sizeof(AudioControl) >= sizeof(AudioState));
    std::memcpy(state.data(), &command, state.size());
    return state;
}
} // namespace

bool ToolCoreControllerImp::parseAudioControl(void* input) {
    return guardedExport(false, [&] {
        const auto* command = static_cast<const AudioControl*>(input);
        return command != nullptr && ready() && audioCommand(*command);
    });
}

bool ToolCoreControllerImp::audioCommand(const AudioControl& command) {
    if (command.readRequest != 0) {
        cb_GetAudioInfo();
        return false;
    }
    // The card's audio workers are called here once the card controls are
    // built; until then the command is only remembered.
    m_record->lastAudioState = audioStateOf(command);
    return true;
}

void ToolCoreControllerImp::cb_GetAudioInfo() {
    // Reads the card's audio state once the card controls are built.
}

} // namespace VideoConsoleCore

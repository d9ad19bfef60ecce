#pragma once
// The class interface's controller: one object over the core object that
// dispatches the caller's command records to the device work.
// The class itself is declared in the public header, so that callers can
// reach its exported handlers; what it keeps stays here.
#include <array>
#include <cstdint>
#include <optional>

#include "controls/led_parameters.h"
#include "telvoran/tool_core.h"

namespace VideoConsoleCore {

// The audio settings in the layout of bytes 0 to 8 of AudioControl.
using AudioState = std::array<uint8_t, 9>;

// What the controller keeps between commands.
struct ControllerRecord {
    std::optional<AudioState> lastAudioState;
    LedParameterTable ledTable{};
};

// Values of the controller's state.
enum ControllerState : uint32_t {
    kControllerInitialised = 0,
    kControllerStarted = 1,
    kControllerExited = 2,
};

// The one controller of the library; built after the core object and
// destroyed before it.
extern ToolCoreControllerImp g_ToolCoreController;

} // namespace VideoConsoleCore

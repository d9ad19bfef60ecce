#pragma once
// A step of an update thread run so that nothing unwinds out of the thread.
#include <exception>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

// Runs `step`; a throw ends the step it hit, with its text on the console
// when it has one (a console that throws too is ignored).
template <typename Step>
void runGuarded(VideoConsoleCoreImp& core, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        try {
            core.debugOut(error.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

} // namespace VideoConsoleCore

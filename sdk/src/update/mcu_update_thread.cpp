// The microcontroller update thread: boot loader, erase, blank check,
// program, verify, then the result record and the result lights.
#include <chrono>
#include <exception>

#include "core/video_console_core.h"
#include "flash/firmware_file.h"
#include "update/guarded_step.h"
#include "update/m0_command.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;
using telvoran::platform::clock;

constexpr std::string_view kPassedText = "The MCU firmware has been updated, please re-plug the device.";
constexpr std::string_view kFailedText = "The firmware update of MCU is failed.";

// A failed step's record carries only its message.
FwUpdateStateReport stepFailure(std::string_view message) { return {.message = std::string(message)}; }

} // namespace

// passed stays false unless the step sequence returns, so a run that does not finish its steps is
// reported as failed; kUpdating is stored before any step runs.
void VideoConsoleCoreImp::mcuUpdateThread(VideoConsoleCoreImp* core) {
    core->m_updateState.store(kUpdating);
    bool passed = false;
    runGuarded(*core, [&] { passed = core->runMcuUpdateSteps(); });
    // An exception escaping a thread's function would end the process, so anything finishMcuUpdate
    // throws is swallowed and the state still returns to kIdle.
    try {
        core->finishMcuUpdate(passed);
    } catch (...) {
    }
    // Only now may another update start: every record of this one has been
    // delivered.
    core->m_updateState.store(kIdle, std::memory_order_release);
}

// Each step runs only after the one before it succeeded. A failing step sends a record carrying
// just its message and returns false, and finishMcuUpdate then sends the final UpdateFailed
// record.
bool VideoConsoleCoreImp::runMcuUpdateSteps() {
    const uint32_t length = g_dwRead;
    // The image length must be nonzero and at most kMcuLargestImage, and the buffer must hold more
    // bytes than that length, so a buffer of exactly length bytes is refused too.
    if (length == 0 || length > kMcuLargestImage || g_FileString.size() <= length) {
        debugOut("File is null or too big!\n");
        return false;
    }

    debugOut("Start boot mode!\n");
    clock().sleepFor(500ms);
    if (M0_Enter_Boot_Mode() == 0) {
        reportFwUpdateState(stepFailure("MCU Error:Enter Boot Mode Fail!"));
        emitBoth("MCU Error:Enter Boot Mode Fail!");
        return false;
    }
    blinkStep();

    emitBoth("Start erase mode!");
    clock().sleepFor(500ms);
    if (!M0_Erase()) {
        reportFwUpdateState(stepFailure("MCU Error:Erase Fail!"));
        emitBoth("Erase Fail!");
        return false;
    }

    fileLog("Start Blank Check!");
    clock().sleepFor(500ms);
    if (!M0_BlankCheck()) {
        reportFwUpdateState(stepFailure("MCU Error:Blank Check Fail!"));
        emitBoth("Blank Check Fail!");
        return false;
    }
    blinkStep();
    if (m_deviceType == 13 || m_deviceType == 14) {
        clock().sleepFor(500ms);
    }

    fileLog("Start Program Data!");
    if (!M0_ProgramData()) {
        reportFwUpdateState(stepFailure("MCU Error:Program Fail!"));
        emitBoth("Program Fail!");
        return false;
    }
    clock().sleepFor(500ms);
    // On GPIO-LED cards two toggle steps 500 ms apart follow programming, so verify starts about
    // 1.5 s after programming ends, against 0.5 s on other cards.
    if (hasGpioUpdateLed(m_deviceType)) {
        for (int step = 0; step < 2; ++step) {
            blinkToggleStep();
            clock().sleepFor(500ms);
        }
    }

    restartBlinkGate();
    if (!M0_Verify()) {
        reportFwUpdateState(stepFailure("MCU Error:Verify Fail!"));
        emitBoth("Verify Fail!");
        return false;
    }
    return true;
}

void VideoConsoleCoreImp::finishMcuUpdate(bool passed) {
    closeFirmwareFile();
    m_finishLightsRun.store(1);

    // A configured text, when set, replaces only the log line; the record's message is always the
    // built-in text for the outcome.
    const std::string_view configured = setting(passed ? "msg_update_pass" : "msg_mcu_update_fail");
    fileLog(configured.empty() ? (passed ? kPassedText : kFailedText) : configured);
    FwUpdateStateReport result{.status = passed ? "UpdateCompleted" : "UpdateFailed"};
    result.message = std::string(passed ? kPassedText : kFailedText);
    result.percent = passed ? 100.0f : 0.0f;
    reportFwUpdateState(result);

    // GPIO-LED cards get a thread that keeps showing the outcome after this one ends, and
    // colour-LED cards get one write of the outcome's colour after 500 ms; other card types show
    // nothing.
    if (hasGpioUpdateLed(m_deviceType)) {
        startResultLightsThread(passed);
    } else if (hasColorUpdateLeds(m_deviceType)) {
        clock().sleepFor(500ms);
        Set_Update_Color_Lights(passed ? kLightPhasePassed : kLightPhaseFailed);
    }

    clock().sleepFor(200ms);
    debugOut("Call ExitThread_0.\n");
    debugOut("Call ExitThread_1.\n");
}

} // namespace VideoConsoleCore

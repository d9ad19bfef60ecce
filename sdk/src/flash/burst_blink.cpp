// The update light between two chunks of a bridge flash update: the
// "updating" setting shown steady once, or blinking no faster than every
// 400 ms, the pace of the chunks being unrelated to the setting's period.
#include "core/video_console_core.h"

namespace VideoConsoleCore {

void VideoConsoleCoreImp::burstBlinkStep() {
    timedBlinkStep(burstBlinkGateMs(updateLight(kLightPhaseUpdating).blinkPeriodMs));
}

} // namespace VideoConsoleCore

// Chooses where the library looks for HID devices: the simulated cards when
// the environment names them or a test plugged one in, else the real ones.
#include "platform/hid_bus.h"
#include "platform/linux/linux_devices.h"
#include "sim/sim_bus.h"

namespace telvoran::platform {

HidBackend& hidBackend() {
    auto& simulated = sim::SimBus::instance();
    simulated.attachModelsFromEnvironment();
    if (simulated.inUse()) {
        return simulated;
    }
    return linux_os::linuxHidBackend();
}

} // namespace telvoran::platform

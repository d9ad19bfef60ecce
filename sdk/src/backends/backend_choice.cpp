#include "backends/backend_choice.h"

#include "platform/linux/linux_devices.h"
#include "sim/sim_bus.h"
#include "sim/sim_usb_tree.h"

namespace telvoran::backends {

platform::HidBackend& hidBackend() {
    auto& simulated = sim::SimBus::instance();
    simulated.attachModelsFromEnvironment();
    if (simulated.inUse()) {
        return simulated;
    }
    return platform::linux_os::linuxHidBackend();
}

platform::UsbTreeBackend& usbTreeBackend() {
    static sim::SimUsbTree* const simulated = new sim::SimUsbTree;
    if (simulated->inUse()) {
        return *simulated;
    }
    return platform::linux_os::linuxUsbTreeBackend();
}

} // namespace telvoran::backends

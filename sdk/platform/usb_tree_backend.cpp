// Chooses where the library looks for USB devices: the simulated bus when
// it is in use, else the real one.
#include "platform/linux/linux_devices.h"
#include "platform/usb_tree.h"
#include "sim/sim_usb_tree.h"

namespace telvoran::platform {

UsbTreeBackend& usbTreeBackend() {
    static sim::SimUsbTree* const simulated = new sim::SimUsbTree;
    if (simulated->inUse()) {
        return *simulated;
    }
    return linux_os::linuxUsbTreeBackend();
}

} // namespace telvoran::platform

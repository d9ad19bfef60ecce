// Chooses where the library looks for USB devices.
#include "platform/usb_tree.h"
#include "sim/sim_usb_tree.h"

namespace telvoran::platform {

namespace {

// Stands in until a backend for real devices exists: no devices.
class NoUsbTreeBackend final : public UsbTreeBackend {
public:
    std::optional<std::vector<UsbPresentDevice>> presentDevices() override {
        return std::vector<UsbPresentDevice>{};
    }
    std::vector<UsbRootHubNode> rootHubs() override { return {}; }
};

} // namespace

UsbTreeBackend& usbTreeBackend() {
    static sim::SimUsbTree* const simulated = new sim::SimUsbTree;
    if (simulated->inUse()) {
        return *simulated;
    }
    static NoUsbTreeBackend* const none = new NoUsbTreeBackend;
    return *none;
}

} // namespace telvoran::platform

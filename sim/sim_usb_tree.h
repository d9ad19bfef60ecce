#pragma once
// The simulated cards as the USB enumeration sees them: one host
// controller whose root hub has one port per card, or a hub in between for
// cards that sit behind one.
#include "platform/usb_tree.h"

namespace telvoran::sim {

class SimUsbTree final : public platform::UsbTreeBackend {
public:
    bool inUse() const;
    std::optional<std::vector<platform::UsbPresentDevice>> presentDevices() override;
    std::vector<platform::UsbRootHubNode> rootHubs() override;

    // Makes the device list unreadable, as a failing system would (tests).
    static void setListingFails(bool fails);
};

} // namespace telvoran::sim

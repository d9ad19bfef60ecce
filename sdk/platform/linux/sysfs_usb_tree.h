#pragma once
// The USB tree backend for Linux: the present USB devices and the tree of
// root hubs, hubs and ports, read from /sys/bus/usb/devices. A device's
// driver key is its kernel name ("1-2.3"), the same in both.
#include "platform/linux/sysfs.h"
#include "platform/usb_tree.h"

namespace telvoran::platform::linux_os {

class SysfsUsbTree final : public UsbTreeBackend {
public:
    explicit SysfsUsbTree(DeviceRoots roots);

    // Devices with a serial show it as the last part of their instance id;
    // one without shows "&" and its kernel name there, so its serial text
    // is empty. No USB in sysfs is an empty list.
    std::optional<std::vector<UsbPresentDevice>> presentDevices() override;
    // One root hub per bus, in bus order. A port supports USB 3 when its
    // hub runs at super speed or the port has a super-speed peer.
    std::vector<UsbRootHubNode> rootHubs() override;

private:
    std::filesystem::path devicesFolder() const;

    DeviceRoots m_roots;
};

} // namespace telvoran::platform::linux_os

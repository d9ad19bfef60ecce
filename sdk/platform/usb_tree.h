#pragma once
// Our stand-in for the platform's USB device enumeration and hub queries:
// the present USB devices (instance identifier, bus-reported description,
// driver key) and the tree of host controllers, hubs and ports with the
// speed class of each port. Backends: "sim" and "linux" (sysfs,
// platform/linux/); backends/ chooses one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvoran::platform {

struct UsbPresentDevice {
    // "USB\VID_xxxx&PID_xxxx\SERIAL".
    std::string instanceId;
    // Empty when the bus reports none.
    std::string description;
    // Names the device in the hub tree; nothing when it cannot be read.
    std::optional<std::string> driverKey;
};

// Speed classes of a port's connection.
enum UsbSpeedClass : uint8_t { kUsbLowSpeed = 0, kUsbFullSpeed = 1, kUsbHighSpeed = 2, kUsbSuperSpeed = 3 };

// One port of a hub, as the hub's queries answer for it.
struct UsbPortNode {
    bool connected = false;
    uint8_t connectionSpeed = kUsbLowSpeed;
    // The protocols the port supports; nothing when that query fails.
    std::optional<bool> supportsUsb3;
    std::optional<bool> supportsUsb2;
    bool isHub = false;
    // The device on the port; nothing when it cannot be read.
    std::optional<std::string> driverKey;
    // For a hub: its own ports, from port 1.
    std::vector<UsbPortNode> ports;
};

// A host controller's root hub, with its ports from port 1; no ports when
// the controller cannot be opened.
struct UsbRootHubNode {
    std::vector<UsbPortNode> ports;
};

class UsbTreeBackend {
public:
    virtual ~UsbTreeBackend() = default;
    // The present USB devices; nothing when the system cannot list them.
    virtual std::optional<std::vector<UsbPresentDevice>> presentDevices() = 0;
    virtual std::vector<UsbRootHubNode> rootHubs() = 0;
};

} // namespace telvoran::platform

#pragma once
// The tree of host controllers, hubs and ports, read once per port-speed
// query, in which the selected card's driver key is looked up.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/usb_tree.h"

namespace VideoConsoleCore {

inline constexpr uint8_t kSpeedNotFound = 255;

// A device on one hub port.
class Usb_Device {
public:
    Usb_Device(std::string driverKey, uint8_t speed);
    virtual ~Usb_Device() = default;

    // The port's speed class when `driverKey` names this device exactly,
    // else kSpeedNotFound.
    virtual uint8_t lookupSpeed(const std::string& driverKey) const;

    std::string m_driverKey;
    uint8_t m_speed;
};

// A root hub or a hub on a port; owns its subtree.
class Usb_Hub : public Usb_Device {
public:
    // A host controller's root hub.
    explicit Usb_Hub(const telvoran::platform::UsbRootHubNode& root);
    // A hub found on a port, with the speed class of that port.
    Usb_Hub(const telvoran::platform::UsbPortNode& port, uint8_t speed);

    // Itself first, then its ports depth first.
    uint8_t lookupSpeed(const std::string& driverKey) const override;

    uint8_t m_isRootHub = 0;
    std::string m_name;
    std::vector<std::shared_ptr<Usb_Device>> m_children;

private:
    void addPorts(const std::vector<telvoran::platform::UsbPortNode>& ports);
};

// The device or hub on one port; null for a port with nothing connected.
std::shared_ptr<Usb_Device> walkHubPorts(const telvoran::platform::UsbPortNode& port);

struct UsbHostControllerInfo {
    std::vector<std::shared_ptr<Usb_Hub>> rootHubs;
};

UsbHostControllerInfo enumerateUsbHostControllers();

uint8_t findUsbSpeedByDriverKey(const UsbHostControllerInfo& info, const std::string& driverKey);

} // namespace VideoConsoleCore

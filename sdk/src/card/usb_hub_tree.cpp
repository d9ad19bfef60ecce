#include "card/usb_hub_tree.h"

#include "backends/backend_choice.h"

namespace VideoConsoleCore {

using telvoran::platform::UsbPortNode;

namespace {
// The port's connection speed, replaced by what the port supports when the
// port says: a card running at high speed on a USB 3 port still counts 3.
uint8_t portSpeedClass(const UsbPortNode& port) {
    if (port.supportsUsb3.value_or(false)) {
        return telvoran::platform::kUsbSuperSpeed;
    }
    if (port.supportsUsb2.value_or(false)) {
        return telvoran::platform::kUsbHighSpeed;
    }
    return port.connectionSpeed;
}
} // namespace

Usb_Device::Usb_Device(std::string driverKey, uint8_t speed) : m_driverKey(std::move(driverKey)), m_speed(speed) {}

uint8_t Usb_Device::lookupSpeed(const std::string& driverKey) const {
    return (!m_driverKey.empty() && m_driverKey == driverKey) ? m_speed : kSpeedNotFound;
}

Usb_Hub::Usb_Hub(const telvoran::platform::UsbRootHubNode& root)
    : Usb_Device({}, kSpeedNotFound), m_isRootHub(1), m_name("RootHub") {
    addPorts(root.ports);
}

Usb_Hub::Usb_Hub(const UsbPortNode& port, uint8_t speed) : Usb_Device({}, speed), m_name("Standard-USB-Hub") {
    addPorts(port.ports);
}

void Usb_Hub::addPorts(const std::vector<UsbPortNode>& ports) {
    for (const UsbPortNode& port : ports) {
        m_children.push_back(walkHubPorts(port));
    }
}

uint8_t Usb_Hub::lookupSpeed(const std::string& driverKey) const {
    if (const uint8_t own = Usb_Device::lookupSpeed(driverKey); own != kSpeedNotFound) {
        return own;
    }
    for (const auto& child : m_children) {
        if (!child) {
            continue;
        }
        if (const uint8_t found = child->lookupSpeed(driverKey); found != kSpeedNotFound) {
            return found;
        }
    }
    return kSpeedNotFound;
}

std::shared_ptr<Usb_Device> walkHubPorts(const UsbPortNode& port) {
    if (!port.connected) {
        return nullptr;
    }
    const uint8_t speed = portSpeedClass(port);
    if (port.isHub) {
        return std::make_shared<Usb_Hub>(port, speed);
    }
    return std::make_shared<Usb_Device>(port.driverKey.value_or(std::string{}), speed);
}

UsbHostControllerInfo enumerateUsbHostControllers() {
    UsbHostControllerInfo info;
    for (const auto& root : telvoran::backends::usbTreeBackend().rootHubs()) {
        info.rootHubs.push_back(std::make_shared<Usb_Hub>(root));
    }
    return info;
}

uint8_t findUsbSpeedByDriverKey(const UsbHostControllerInfo& info, const std::string& driverKey) {
    for (const auto& hub : info.rootHubs) {
        if (!hub) {
            continue;
        }
        if (const uint8_t found = hub->lookupSpeed(driverKey); found != kSpeedNotFound) {
            return found;
        }
    }
    return kSpeedNotFound;
}

} // namespace VideoConsoleCore

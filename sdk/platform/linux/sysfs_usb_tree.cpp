#include "platform/linux/sysfs_usb_tree.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "platform/linux/usb_sysfs_device.h"

namespace telvoran::platform::linux_os {

namespace fs = std::filesystem;

namespace {

// USB allows five hubs between a root hub and a device; a deeper tree is
// not walked further.
constexpr int kDeepestHub = 6;
// A hub has at most 255 ports.
constexpr unsigned kMostPorts = 255;
constexpr uint32_t kHubClass = 0x09;

bool isRootHubName(std::string_view name) { return name.starts_with("usb"); }

std::optional<unsigned> decimalAttribute(const fs::path& file) {
    const auto text = readAttribute(file);
    unsigned value = 0;
    if (!text || text->empty() ||
        std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

// Where a hub keeps its port `port`: "<hub>:1.0/<hub>-port<n>", the root
// hub of bus 1 "1-0:1.0/usb1-port<n>".
std::optional<fs::path> portFolder(const fs::path& hub, const std::string& hubName, unsigned port) {
    const std::string portName = fmt::format("{}-port{}", hubName, port);
    const std::string interfacePrefix = isRootHubName(hubName)
                                            ? fmt::format("{}-0:", hubName.substr(3))
                                            : hubName + ":";
    std::error_code error;
    for (fs::directory_iterator entry(hub, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(interfacePrefix) && fs::exists(entry->path() / portName, error)) {
            return entry->path() / portName;
        }
    }
    return std::nullopt;
}

// The twin of a USB 2 port on a super-speed hub shares its connector.
bool hasSuperSpeedPeer(const std::optional<fs::path>& port) {
    if (!port) {
        return false;
    }
    std::error_code error;
    const fs::path peer = fs::canonical(*port / "peer", error);
    if (error) {
        return false;
    }
    // peer port -> hub interface -> hub
    const fs::path peerHub = peer.parent_path().parent_path();
    return isUsbDevice(peerHub) && speedClassOf(peerHub) == kUsbSuperSpeed;
}

std::string childName(const std::string& hubName, unsigned port) {
    return isRootHubName(hubName) ? fmt::format("{}-{}", hubName.substr(3), port) : fmt::format("{}.{}", hubName, port);
}

std::vector<UsbPortNode> portsOf(const fs::path& hub, const std::string& hubName, int depth) {
    std::vector<UsbPortNode> ports;
    const unsigned count = std::min(decimalAttribute(hub / "maxchild").value_or(0), kMostPorts);
    const uint8_t hubSpeed = speedClassOf(hub);
    for (unsigned port = 1; port <= count; ++port) {
        UsbPortNode node;
        const std::string name = childName(hubName, port);
        const fs::path child = hub / name;
        if (isUsbDevice(child)) {
            node.connected = true;
            node.connectionSpeed = speedClassOf(child);
            node.supportsUsb3 = hubSpeed == kUsbSuperSpeed || hasSuperSpeedPeer(portFolder(hub, hubName, port));
            node.supportsUsb2 = hubSpeed >= kUsbHighSpeed;
            node.driverKey = name;
            node.isHub = readHexAttribute(child / "bDeviceClass") == kHubClass;
            if (node.isHub && depth < kDeepestHub) {
                node.ports = portsOf(child, name, depth + 1);
            }
        }
        ports.push_back(std::move(node));
    }
    return ports;
}

} // namespace

SysfsUsbTree::SysfsUsbTree(DeviceRoots roots) : m_roots(std::move(roots)) {}

fs::path SysfsUsbTree::devicesFolder() const { return m_roots.sys / "bus" / "usb" / "devices"; }

std::optional<std::vector<UsbPresentDevice>> SysfsUsbTree::presentDevices() {
    std::vector<UsbPresentDevice> devices;
    std::error_code error;
    fs::directory_iterator entry(devicesFolder(), error);
    if (error) {
        // A system without USB has nothing to list; a folder that is there
        // but cannot be read is a failure.
        return error == std::errc::no_such_file_or_directory ? std::optional(devices) : std::nullopt;
    }
    std::vector<fs::path> folders;
    for (fs::directory_iterator end; entry != end; entry.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        folders.push_back(entry->path());
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        const std::string name = folder.filename().string();
        const auto vendorId = readHexAttribute(folder / "idVendor");
        const auto productId = readHexAttribute(folder / "idProduct");
        if (isRootHubName(name) || !isUsbDevice(folder) || !vendorId || !productId) {
            continue;
        }
        const auto serial = readAttribute(folder / "serial");
        devices.push_back({fmt::format("USB\\VID_{:04X}&PID_{:04X}\\{}", *vendorId & 0xFFFF, *productId & 0xFFFF,
                                       serial ? *serial : "&" + name),
                           readAttribute(folder / "product").value_or(""), name});
    }
    return devices;
}

std::vector<UsbRootHubNode> SysfsUsbTree::rootHubs() {
    std::vector<std::pair<unsigned, fs::path>> hubs;
    std::error_code error;
    for (fs::directory_iterator entry(devicesFolder(), error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (const auto bus = trailingNumber(name); bus && isRootHubName(name) && isUsbDevice(entry->path())) {
            hubs.emplace_back(*bus, entry->path());
        }
    }
    std::sort(hubs.begin(), hubs.end());
    std::vector<UsbRootHubNode> roots;
    for (const auto& [bus, folder] : hubs) {
        roots.push_back({portsOf(folder, folder.filename().string(), 0)});
    }
    return roots;
}

} // namespace telvoran::platform::linux_os

#pragma once
// A sysfs and /dev tree in a temporary folder, laid out as the kernel lays
// out the real one: USB devices under their controller, hubs with their
// interface and port folders, a card's HID device under its interface with
// its hidraw node, and the relative links of /sys/bus/usb/devices and
// /sys/class/hidraw.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/linux/sysfs.h"
#include "support/temp_folder.h"

namespace telvoran::testing {

struct FakeUsbDevice {
    uint16_t vendorId = 0xABCD;
    uint16_t productId = 0x2700;
    uint16_t bcdDevice = 0x0100;
    std::string speed = "5000";
    std::optional<std::string> serial = "SIM00001";
    std::optional<std::string> product = "Simulated HDMI capture card";
    // For a hub: its number of ports.
    unsigned hubPorts = 0;
};

class FakeSysfs {
public:
    FakeSysfs() {
        std::filesystem::create_directories(sys() / "bus" / "usb" / "devices");
        std::filesystem::create_directories(sys() / "class" / "hidraw");
        std::filesystem::create_directories(dev());
    }

    std::filesystem::path sys() const { return m_folder.path() / "sys"; }
    std::filesystem::path dev() const { return m_folder.path() / "dev"; }
    platform::linux_os::DeviceRoots roots() const { return {sys(), dev()}; }

    // A host controller's root hub "usb<bus>" ("480" for USB 2, "5000" for
    // the super-speed half of a USB 3 controller).
    std::string addRootHub(unsigned bus, const std::string& speed, unsigned ports) {
        const std::string name = fmt::format("usb{}", bus);
        const auto folder = sys() / "devices" / "pci0000:00" / "0000:00:14.0" / name;
        writeDevice(folder, {0x1D6B, static_cast<uint16_t>(speed == "480" ? 2 : 3), 0x0601, speed, std::nullopt,
                             "xHCI Host Controller", ports});
        addPorts(folder, name, fmt::format("{}-0:1.0", bus), ports);
        m_devices[name] = folder;
        linkIntoBus(name, folder);
        return name;
    }

    // A device on port `port` of hub `hub`; its kernel name ("1-2", "1-2.3").
    std::string plug(const std::string& hub, unsigned port, const FakeUsbDevice& device) {
        const std::string name = hub.starts_with("usb") ? fmt::format("{}-{}", hub.substr(3), port)
                                                        : fmt::format("{}.{}", hub, port);
        const auto folder = m_devices.at(hub) / name;
        writeDevice(folder, device);
        if (device.hubPorts > 0) {
            addPorts(folder, name, name + ":1.0", device.hubPorts);
        }
        link(folder / "port", portFolder(hub, port));
        m_devices[name] = folder;
        linkIntoBus(name, folder);
        return name;
    }

    // The two ports share a connector: each gets a "peer" link to the other.
    void pairPorts(const std::string& hubA, unsigned portA, const std::string& hubB, unsigned portB) {
        link(portFolder(hubA, portA) / "peer", portFolder(hubB, portB));
        link(portFolder(hubB, portB) / "peer", portFolder(hubA, portA));
    }

    // A HID interface of `device` with node hidraw<number>; the HID device's
    // uevent carries `hidId` ("0003:0000ABCD:00002700").
    void addHidraw(const std::string& device, unsigned number, const std::vector<uint8_t>& descriptor,
                   const std::string& hidId, unsigned interfaceNumber = 0) {
        const auto interface = m_devices.at(device) / fmt::format("{}:1.{}", device, interfaceNumber);
        writeFile(interface / "bInterfaceNumber", fmt::format("{:02x}\n", interfaceNumber));
        writeFile(interface / "bInterfaceClass", "03\n");
        const auto hidDevice = interface / fmt::format("{}.{:04X}", hidId.substr(0, 4) + ":" + hidId.substr(9, 4) +
                                                                        ":" + hidId.substr(18, 4),
                                                       number + 1);
        writeFile(hidDevice / "uevent", fmt::format("DRIVER=hid-generic\nHID_ID={}\nHID_NAME=card\n", hidId));
        writeFile(hidDevice / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
        const auto node = hidDevice / "hidraw" / fmt::format("hidraw{}", number);
        writeFile(node / "dev", fmt::format("240:{}\n", number));
        writeFile(node / "uevent", fmt::format("MAJOR=240\nMINOR={}\nDEVNAME=hidraw{}\n", number, number));
        link(node / "device", hidDevice);
        link(sys() / "class" / "hidraw" / fmt::format("hidraw{}", number), node);
        writeFile(dev() / fmt::format("hidraw{}", number), "");
    }

    std::filesystem::path deviceFolder(const std::string& name) const { return m_devices.at(name); }

    static void writeFile(const std::filesystem::path& file, const std::string& content) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

private:
    void writeDevice(const std::filesystem::path& folder, const FakeUsbDevice& device) {
        writeFile(folder / "idVendor", fmt::format("{:04x}\n", device.vendorId));
        writeFile(folder / "idProduct", fmt::format("{:04x}\n", device.productId));
        writeFile(folder / "bcdDevice", fmt::format("{:04x}\n", device.bcdDevice));
        writeFile(folder / "speed", device.speed + "\n");
        writeFile(folder / "bDeviceClass", device.hubPorts > 0 ? "09\n" : "00\n");
        writeFile(folder / "maxchild", fmt::format("{}\n", device.hubPorts));
        if (device.serial) {
            writeFile(folder / "serial", *device.serial + "\n");
        }
        if (device.product) {
            writeFile(folder / "product", *device.product + "\n");
        }
    }

    void addPorts(const std::filesystem::path& hub, const std::string& name, const std::string& interface,
                  unsigned ports) {
        for (unsigned port = 1; port <= ports; ++port) {
            writeFile(hub / interface / fmt::format("{}-port{}", name, port) / "connect_type", "hotplug\n");
        }
        m_portFolders[name] = hub / interface;
    }

    std::filesystem::path portFolder(const std::string& hub, unsigned port) const {
        return m_portFolders.at(hub) / fmt::format("{}-port{}", hub, port);
    }

    void linkIntoBus(const std::string& name, const std::filesystem::path& folder) {
        link(sys() / "bus" / "usb" / "devices" / name, folder);
    }

    // Relative links, as sysfs makes them.
    static void link(const std::filesystem::path& at, const std::filesystem::path& target) {
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_directory_symlink(std::filesystem::relative(target, at.parent_path()), at);
    }

    TempFolder m_folder;
    std::map<std::string, std::filesystem::path> m_devices;
    std::map<std::string, std::filesystem::path> m_portFolders;
};

} // namespace telvoran::testing

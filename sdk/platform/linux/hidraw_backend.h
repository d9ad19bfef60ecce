#pragma once
// The HID backend for real cards on Linux: the kernel's hidraw nodes, with
// what the search needs about each read from sysfs (ids and version from
// the HID device and its USB device, the serial, the report descriptor).
// Output reports are written to the node; input reports are fetched with
// the HIDIOCGINPUT ioctl, which asks the card over the control endpoint as
// the library expects.
#include <asm/ioctl.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid_bus.h"
#include "platform/linux/device_io.h"
#include "platform/linux/sysfs.h"

namespace telvoran::platform::linux_os {

// The udev rule that gives the user at the seat access to the supported
// cards' nodes; the log line for a node that cannot be opened names it.
inline constexpr const char* kUdevRuleName = TELVORAN_UDEV_RULE;

// The lengths an HIDIOCGINPUT request can carry: the report id and at
// least one byte, and at most what the request's size field holds on this
// architecture.
inline constexpr uint32_t kShortestInputRequest = 2;
inline constexpr uint32_t kLargestInputRequest = _IOC_SIZEMASK;

class HidrawBackend final : public HidBackend {
public:
    HidrawBackend(DeviceRoots roots, DeviceIo& io);

    // The hidraw nodes in the kernel's numeric order, each as one interface
    // per top-level collection of its report descriptor.
    std::vector<std::string> interfacePaths() override;
    // Opens an interface's node read-write; null when it cannot be opened
    // (a node the user may not open is reported once, with the rule to
    // install).
    std::unique_ptr<HidDevice> open(const std::string& interfacePath) override;
    // The ids of the node's HID device ("HID_ID" in sysfs), read without
    // opening the node.
    std::optional<HidAttributes> listedIds(const std::string& interfacePath) override;

    // What the backend reported once already.
    struct Notices;

private:
    DeviceRoots m_roots;
    DeviceIo& m_io;
    std::shared_ptr<Notices> m_notices;
};

} // namespace telvoran::platform::linux_os

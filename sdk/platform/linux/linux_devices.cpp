#include "platform/linux/linux_devices.h"

#include <atomic>

#include "platform/linux/hidraw_backend.h"
#include "platform/linux/sysfs_usb_tree.h"

namespace telvoran::platform::linux_os {

struct ScopedLinuxDevices::Backends {
    HidrawBackend hid;
    SysfsUsbTree usbTree;
};

namespace {

std::atomic<ScopedLinuxDevices::Backends*>& installed() {
    static std::atomic<ScopedLinuxDevices::Backends*> backends{nullptr};
    return backends;
}

ScopedLinuxDevices::Backends& systemBackends() {
    // Never destroyed: the library's threads may still reach it at exit.
    static auto* const backends = new ScopedLinuxDevices::Backends{
        HidrawBackend(DeviceRoots{}, posixDeviceIo()), SysfsUsbTree(DeviceRoots{})};
    return *backends;
}

ScopedLinuxDevices::Backends& current() {
    auto* const backends = installed().load();
    return backends != nullptr ? *backends : systemBackends();
}

} // namespace

HidBackend& linuxHidBackend() { return current().hid; }
UsbTreeBackend& linuxUsbTreeBackend() { return current().usbTree; }

ScopedLinuxDevices::ScopedLinuxDevices(DeviceRoots roots, DeviceIo& io)
    : m_backends(new Backends{HidrawBackend(roots, io), SysfsUsbTree(roots)}) {
    installed().store(m_backends);
}

ScopedLinuxDevices::~ScopedLinuxDevices() {
    installed().store(nullptr);
    delete m_backends;
}

} // namespace telvoran::platform::linux_os

#pragma once
// The real backends on Linux: hidraw and the sysfs USB tree under /sys and
// /dev with the real system calls, unless a test installed a tree and I/O
// of its own.
#include "platform/hid_bus.h"
#include "platform/linux/device_io.h"
#include "platform/linux/sysfs.h"
#include "platform/usb_tree.h"

namespace telvoran::platform::linux_os {

HidBackend& linuxHidBackend();
UsbTreeBackend& linuxUsbTreeBackend();

// Points the real backends at `roots` and `io` for the lifetime of this
// object (tests only; one at a time, made before the library runs).
class ScopedLinuxDevices {
public:
    ScopedLinuxDevices(DeviceRoots roots, DeviceIo& io);
    ~ScopedLinuxDevices();
    ScopedLinuxDevices(const ScopedLinuxDevices&) = delete;
    ScopedLinuxDevices& operator=(const ScopedLinuxDevices&) = delete;

    // The two backends over one tree.
    struct Backends;

private:
    Backends* m_backends;
};

} // namespace telvoran::platform::linux_os

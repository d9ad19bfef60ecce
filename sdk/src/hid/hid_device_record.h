#pragma once
// The record of one open HID interface: its path, handle, capabilities and
// report buffers. Filled by the HID search and held by the core object for
// the selected card.
#include <cstdint>

namespace VideoConsoleCore {

struct HidDeviceRecord {
    // Filled in by the HID call layer.
    int handle = -1;
};

} // namespace VideoConsoleCore

#pragma once
// Which devices the library talks to: the simulated cards when the
// environment names them (TELVORAN_SIMULATED_CARDS) or a test plugged one
// in, otherwise the real ones. The only place that knows both backends; the
// backends know neither this choice nor each other.
#include "platform/hid_bus.h"
#include "platform/usb_tree.h"

namespace telvoran::backends {

// The HID interfaces in use.
platform::HidBackend& hidBackend();
// The USB devices and hub tree in use: the simulated bus's when it is in
// use, else the real ones.
platform::UsbTreeBackend& usbTreeBackend();

} // namespace telvoran::backends

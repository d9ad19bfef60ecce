#pragma once

#include <telvoran/telvoran.h>

namespace capture_card {

// Handed to the SDK once, at start-up. Both always return true and never let
// an exception reach the SDK.

// Keeps the report's information text as this thread's HDMI_INFO.
bool on_device_state(DeviceStateInfo* record) noexcept;

// Marks the update failed on an error report and forwards the progress of
// the writing and verifying phases to PROGRESS_CHANNEL.
bool on_firmware_update_state(DevFwUpdateStateInfo* record) noexcept;

}  // namespace capture_card

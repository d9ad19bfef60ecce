#pragma once

#include <atomic>
#include <string>

// Process-wide state of the binding. Internal: the program goes through
// CaptureCard and the callbacks; tests may read and reset these.
namespace capture_card {

// Set by the first CaptureCard::create and never cleared by the binding: the
// SDK is started at most once per process.
extern std::atomic<bool> INITIALIZED;

// Cleared right before an update starts, set by the update-state callback
// when the update reports a failure, read after the update has ended.
extern std::atomic<bool> FIRMWARE_UPDATE_FAILED;

// The last information text the SDK reported on this thread (the HDMI text
// arrives through the device-state callback on the caller's thread).
extern thread_local std::string HDMI_INFO;

}  // namespace capture_card

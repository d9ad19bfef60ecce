#pragma once
// The search for the wanted card among the present HID interfaces. Device
// selection sets the wanted vendor id, product id and serial text, runs the
// search and takes the record at g_SelectedHidIndex.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_device_record.h"

namespace VideoConsoleCore {

inline constexpr uint32_t kNoHidIndex = 0xFFFF;
// The serial text and its terminator.
inline constexpr size_t kSelectedSerialSize = 128;

extern uint16_t g_SelectedVid;
extern uint16_t g_SelectedPid;
extern char g_SelectedSerial[kSelectedSerialSize];
extern uint32_t g_HidDeviceFound;
extern uint32_t g_SelectedHidIndex;

// Sets the three search values; false, changing nothing, for a serial text
// that does not fit g_SelectedSerial.
bool setHidSearchTarget(uint16_t vendorId, uint16_t productId, std::string_view serial);

// Walks the present interfaces until one is the wanted card. `list` gets the
// grown record array (20, 40, 80, ... records) when a card matched, else it
// stays empty; `count` the index of the match or the number of interfaces.
// False only when the walk itself failed.
bool findKnownHidDevices(std::vector<HidDeviceRecord>& list, uint32_t& count);

// Opens one interface and keeps the record open only when it is the wanted
// card (identifiers and serial, and at least three input and three output
// value capabilities) and its record could be filled.
bool openHidDevice(const std::string& path, uint32_t read, uint32_t write, uint32_t overlapped,
                   uint32_t exclusive, HidDeviceRecord& record);

// Builds the capability arrays, data arrays and report buffers of an open
// record.
bool fillHidDeviceInfo(HidDeviceRecord& record);

// Releases everything the record owns and marks it closed; safe on a closed
// record.
void closeHidDevice(HidDeviceRecord& record);

} // namespace VideoConsoleCore

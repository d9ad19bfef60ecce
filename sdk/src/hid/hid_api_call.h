#pragma once
// The HID call dispatcher: one operation number per platform HID call, made
// on a request record, with the outcome in a two-word status.
#include <cstdint>
#include <vector>

#include "hid/hid_device_record.h"

namespace VideoConsoleCore {

inline constexpr uint32_t HIDP_STATUS_SUCCESS = 0x00110000;

// The only operations the library uses.
inline constexpr uint32_t kHidOpGetInputReport = 9;
inline constexpr uint32_t kHidOpSetOutputReport = 10;

// A request for one dispatcher call; lives on the caller's stack.
struct HidReportPacket {
    HidHandle handle = nullptr;
    uint32_t reportType = 0;  // 0 input, 1 output, 2 feature
    HidPreparsedData preparsedData = nullptr;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t linkCollection = 0;
    uint8_t reportId = 0;
    uint8_t* reportBuffer = nullptr;
    // The declared length; an input read may carry a command code in its
    // high bits.
    uint32_t reportLength = 0;
    void* list = nullptr;
    uint32_t listLength = 0;
    uint32_t index = 0;
    uint64_t value = 0;
    void* makeList = nullptr;
    void* breakList = nullptr;
    // How many bytes reportBuffer holds. The report length cannot bound a
    // read, since it may carry a command code above the length.
    uint32_t reportBufferCapacity = 0;
};

// Word 0: 0 when the platform call succeeded, 1 when it failed. Word 1: the
// parser status of a parser call; untouched by device calls.
struct HidCallStatus {
    uint32_t word[2] = {0, 0};
};

// 1 when the operation was carried out (its outcome is in the status), 0
// for a number without an operation.
int HidApiCall(uint32_t operation, HidReportPacket& packet, HidCallStatus& status);

// Packs `count` values (cut to `reportCount`) of `bitSize` bits each, least
// significant bit first, into ceil(bitSize x reportCount / 8) zero-filled
// bytes. 0, leaving `packed` empty, for a report count of 0.
int packUsageValueArray(const uint32_t* values, uint32_t count, uint16_t bitSize, uint16_t reportCount,
                        std::vector<uint8_t>& packed, uint32_t& packedLength);

} // namespace VideoConsoleCore

/*
 * Packs usage values into one HID report field: each of reportCount slots takes bitSize bits,
 * least significant bit first, laid end to end from bit 0 of byte 0. Values past reportCount are
 * dropped, slots with no value stay zero, and the function returns 1, or 0 for no slots or missing
 * values.
 */
#include <algorithm>

#include "hid/hid_api_call.h"

namespace VideoConsoleCore {

int packUsageValueArray(const uint32_t* values, uint32_t count, uint16_t bitSize, uint16_t reportCount,
                        std::vector<uint8_t>& packed, uint32_t& packedLength) {
    packed.clear();
    packedLength = 0;
    if (reportCount == 0 || (values == nullptr && count != 0)) {
        return 0;
    }
    count = std::min<uint32_t>(count, reportCount);
    const uint32_t totalBits = static_cast<uint32_t>(bitSize) * reportCount;
    // For example, bitSize 12 and reportCount 3 give 36 bits and so 5 bytes; the second value
    // starts at bit 12, the high half of byte 1.
    std::vector<uint8_t> bytes((totalBits + 7) / 8, 0);
    uint32_t bit = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Bits of a field wider than 32 lie above the value: they stay zero.
        for (uint32_t b = 0; b < bitSize; ++b, ++bit) {
            if (b < 32 && ((values[i] >> b) & 1u) != 0) {
                bytes[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
            }
        }
    }
    packedLength = static_cast<uint32_t>(bytes.size());
    packed = std::move(bytes);
    return 1;
}

} // namespace VideoConsoleCore

/*
 * Builds the byte frames for the microcontroller's I2C bridge. Both builders share one head: the
 * register number, the control byte, the device, the address length and the address bytes. They
 * then append the count and, for writes, the data. Bad input gives no frame.
 */
#include "card/mcu_bridge_frame.h"

namespace VideoConsoleCore {

namespace {

constexpr uint8_t kReadBit = 0x80;
constexpr uint8_t kBusMask = 0x03;
constexpr size_t kLongestFrame = 255;

bool validAddressLength(uint8_t addressLength) { return addressLength >= 1 && addressLength <= 4; }

std::vector<uint8_t> frameHead(uint8_t control, uint8_t device, uint32_t registerAddress, uint8_t addressLength) {
    std::vector<uint8_t> frame{kMcuBridgeFrameRegister, control, device, addressLength};
    // Address bytes go most significant first: length 2 and address 0x1234 push 0x12, then 0x34.
    for (int shift = 8 * (addressLength - 1); shift >= 0; shift -= 8) {
        frame.push_back(static_cast<uint8_t>(registerAddress >> shift));
    }
    return frame;
}

} // namespace

std::optional<std::vector<uint8_t>> mcuBridgeReadFrame(uint8_t bus, uint8_t device, uint32_t registerAddress,
                                                       uint8_t addressLength, uint8_t count) {
    if (!validAddressLength(addressLength) || count == 0) {
        return std::nullopt;
    }
    // Only the two low bus bits are kept, so bus 5 becomes 1; the read bit sits above them.
    auto frame = frameHead(static_cast<uint8_t>((bus & kBusMask) | kReadBit), device, registerAddress, addressLength);
    frame.push_back(count);
    return frame;
}

std::optional<std::vector<uint8_t>> mcuBridgeWriteFrame(uint8_t bus, uint8_t device, uint32_t registerAddress,
                                                        uint8_t addressLength, std::span<const uint8_t> data) {
    if (!validAddressLength(addressLength) || data.empty()) {
        return std::nullopt;
    }
    auto frame = frameHead(static_cast<uint8_t>(bus & kBusMask), device, registerAddress, addressLength);
    // The head is 4 bytes plus the address length, so with a one-byte address at most 249 data
    // bytes fit.
    if (frame.size() + 1 + data.size() > kLongestFrame) {
        return std::nullopt;
    }
    frame.push_back(static_cast<uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

} // namespace VideoConsoleCore

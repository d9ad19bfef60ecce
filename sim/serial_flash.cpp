#include "sim/serial_flash.h"

#include <algorithm>

namespace telvoran::sim {

SerialFlash::SerialFlash(uint32_t size) : m_bytes(size, 0xFF) {}

bool SerialFlash::contains(uint32_t address, uint32_t length) const {
    return address <= size() && length <= size() - address;
}

void SerialFlash::read(uint32_t address, std::span<uint8_t> out) const {
    for (size_t i = 0; i < out.size(); ++i) {
        const uint64_t at = static_cast<uint64_t>(address) + i;
        out[i] = at < m_bytes.size() ? m_bytes[static_cast<size_t>(at)] : 0xFF;
    }
}

bool SerialFlash::erase(uint32_t address, uint32_t length) {
    if (!contains(address, length)) {
        return false;
    }
    std::fill_n(m_bytes.begin() + address, length, 0xFF);
    return true;
}

bool SerialFlash::program(uint32_t address, std::span<const uint8_t> data) {
    if (!contains(address, static_cast<uint32_t>(data.size()))) {
        return false;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        m_bytes[address + i] &= data[i];
    }
    return true;
}

bool SerialFlash::load(uint32_t address, std::span<const uint8_t> data) {
    if (!contains(address, static_cast<uint32_t>(data.size()))) {
        return false;
    }
    std::copy(data.begin(), data.end(), m_bytes.begin() + address);
    return true;
}

} // namespace telvoran::sim

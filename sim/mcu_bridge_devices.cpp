#include "sim/mcu_bridge_devices.h"

#include <algorithm>

namespace telvoran::sim {

Edid defaultEdid() {
    Edid edid{};
    constexpr std::array<uint8_t, 8> kHeader{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(kHeader.begin(), kHeader.end(), edid.begin());
    for (size_t i = kHeader.size(); i < edid.size(); ++i) {
        edid[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    return edid;
}

void SimEdidSource::setEdid(const Edid& edid) {
    std::lock_guard lock(m_mutex);
    m_edid = edid;
}

Edid SimEdidSource::edid() const {
    std::lock_guard lock(m_mutex);
    return m_edid;
}

uint8_t SimEdidSource::registerValue(uint8_t reg) const {
    std::lock_guard lock(m_mutex);
    return m_registers[reg];
}

bool SimEdidSource::write(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes.empty()) {
        return false;
    }
    m_pointer = bytes[0];
    for (uint8_t value : bytes.subspan(1)) {
        m_registers[m_pointer] = value;
        if (m_pointer == kFetchRegister && value == kFetchCommand) {
            const size_t offset = m_registers[kOffsetRegister];
            const size_t count = m_registers[kCountRegister] == 0 ? m_edid.size() : m_registers[kCountRegister];
            const size_t end = std::min(m_edid.size(), offset + count);
            m_fifo.assign(m_edid.begin() + static_cast<std::ptrdiff_t>(offset),
                          m_edid.begin() + static_cast<std::ptrdiff_t>(end));
            m_fifoPosition = 0;
        }
        ++m_pointer;
    }
    return true;
}

bool SimEdidSource::read(std::span<uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    for (uint8_t& value : bytes) {
        if (m_pointer == kFifoRegister) {
            // The FIFO does not move the pointer: every byte comes from it.
            value = m_fifoPosition < m_fifo.size() ? m_fifo[m_fifoPosition++] : 0;
        } else {
            value = m_registers[m_pointer++];
        }
    }
    return true;
}

std::vector<SimLightController::RegisterWrite> SimLightController::writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void SimLightController::clearWrites() {
    std::lock_guard lock(m_mutex);
    m_writes.clear();
}

bool SimLightController::write(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes.empty()) {
        return false;
    }
    m_pointer = bytes[0];
    const auto data = bytes.subspan(1);
    if (!data.empty()) {
        m_writes.push_back({m_pointer, std::vector<uint8_t>(data.begin(), data.end()), platform::clock().now()});
    }
    for (uint8_t value : data) {
        m_registers[m_pointer++] = value;
    }
    return true;
}

bool SimLightController::read(std::span<uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    for (uint8_t& value : bytes) {
        value = m_registers[m_pointer++];
    }
    return true;
}

std::vector<AudioCodecChip> audioCodecChipsFor(uint8_t codecId) {
    // Each chip answers its identification register with two bytes.
    const auto chip = [](uint8_t address, uint8_t reg, uint8_t first, uint8_t second) {
        auto device = std::make_shared<RegisterFileDevice>();
        device->setRegister(reg, first);
        device->setRegister(static_cast<uint8_t>(reg + 1), second);
        return AudioCodecChip{address, device};
    };
    switch (codecId) {
    case 1: return {chip(0x36, 0xFE, 0x10, 0xEC)};
    case 2: return {chip(0x34, 0x7E, 0x00, 0x1A)};
    case 3: return {};
    case 4: return {chip(0x38, 0xFE, 0x10, 0xEC)};
    default: return {chip(0x34, 0xFE, 0x10, 0xEC)};
    }
}

} // namespace telvoran::sim

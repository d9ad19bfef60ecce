#include "sim/i2c_bus.h"

namespace telvoran::sim {

void I2cBus::attach(uint8_t address, std::shared_ptr<I2cDevice> device) {
    m_devices[address] = std::move(device);
}

void I2cBus::detach(uint8_t address) { m_devices.erase(address); }

std::shared_ptr<I2cDevice> I2cBus::device(uint8_t address) const {
    const auto found = m_devices.find(address);
    return found == m_devices.end() ? nullptr : found->second;
}

void I2cBus::setNak(uint8_t address, bool nak) {
    if (nak) {
        m_naked.insert(address);
    } else {
        m_naked.erase(address);
    }
}

I2cDevice* I2cBus::responder(uint8_t address) const {
    if (m_naked.contains(address)) {
        return nullptr;
    }
    const auto found = m_devices.find(address);
    return found == m_devices.end() ? nullptr : found->second.get();
}

bool I2cBus::write(uint8_t address, std::span<const uint8_t> bytes) {
    I2cDevice* device = responder(address);
    return device != nullptr && device->write(bytes);
}

bool I2cBus::writeThenRead(uint8_t address, std::span<const uint8_t> first, std::span<uint8_t> out) {
    I2cDevice* device = responder(address);
    if (device == nullptr) {
        return false;
    }
    if (!first.empty() && !device->write(first)) {
        return false;
    }
    return device->read(out);
}

bool RegisterFileDevice::write(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return true;
    }
    m_pointer = bytes[0];
    for (uint8_t value : bytes.subspan(1)) {
        m_registers[m_pointer++] = value;
    }
    return true;
}

bool RegisterFileDevice::read(std::span<uint8_t> bytes) {
    for (uint8_t& value : bytes) {
        value = m_registers[m_pointer++];
    }
    return true;
}

} // namespace telvoran::sim

#pragma once
// The I2C bus behind the card's USB bridge. Devices attach at a 7-bit
// address; an address with no device, or one told to, does not acknowledge.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>

namespace telvoran::sim {

// A chip on the bus. Each call is one transfer to the chip; false means the
// chip did not acknowledge it.
class I2cDevice {
public:
    virtual ~I2cDevice() = default;
    virtual bool write(std::span<const uint8_t> bytes) = 0;
    virtual bool read(std::span<uint8_t> bytes) = 0;
};

class I2cBus {
public:
    void attach(uint8_t address, std::shared_ptr<I2cDevice> device);
    void detach(uint8_t address);
    std::shared_ptr<I2cDevice> device(uint8_t address) const;
    // A NAKed address fails every transfer, attached device or not.
    void setNak(uint8_t address, bool nak);

    bool write(uint8_t address, std::span<const uint8_t> bytes);
    // A write of `first` (skipped when empty), then a read into `out`.
    bool writeThenRead(uint8_t address, std::span<const uint8_t> first, std::span<uint8_t> out);

private:
    I2cDevice* responder(uint8_t address) const;

    std::map<uint8_t, std::shared_ptr<I2cDevice>> m_devices;
    std::set<uint8_t> m_naked;
};

// A plain chip of 256 byte registers with an auto-incrementing pointer: a
// write sets the pointer from its first byte and stores the rest from there;
// a read reads on from the pointer.
class RegisterFileDevice final : public I2cDevice {
public:
    bool write(std::span<const uint8_t> bytes) override;
    bool read(std::span<uint8_t> bytes) override;

    void setRegister(uint8_t reg, uint8_t value) { m_registers[reg] = value; }
    uint8_t registerValue(uint8_t reg) const { return m_registers[reg]; }

private:
    std::array<uint8_t, 256> m_registers{};
    uint8_t m_pointer = 0;
};

} // namespace telvoran::sim

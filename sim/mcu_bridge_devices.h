#pragma once
// The chips the card's microcontroller reaches through its own I2C bridge:
// the HDMI splitter that hands out the transmitter EDID, the audio codecs
// and the light controller. The splitter and the light controller may be
// set up and inspected by a test while the library drives them.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "sim/i2c_bus.h"

namespace telvoran::sim {

using Edid = std::array<uint8_t, 256>;

// An EDID that starts with the standard header and carries a plain
// checksum-free body of our own.
Edid defaultEdid();

// The HDMI splitter on bridge bus 0. Byte registers with an auto-incrementing
// pointer; writing 0x03 to register 0x2E fetches register 0x2B bytes (0 means
// 256) of the EDID from offset register 0x2A into the read FIFO, which
// register 0x30 hands out byte by byte (zero once it is empty).
class SimEdidSource final : public I2cDevice {
public:
    explicit SimEdidSource(const Edid& edid = defaultEdid()) : m_edid(edid) {}

    bool write(std::span<const uint8_t> bytes) override;
    bool read(std::span<uint8_t> bytes) override;

    void setEdid(const Edid& edid);
    Edid edid() const;
    uint8_t registerValue(uint8_t reg) const;

    static constexpr uint8_t kFetchRegister = 0x2E;
    static constexpr uint8_t kFetchCommand = 0x03;
    static constexpr uint8_t kOffsetRegister = 0x2A;
    static constexpr uint8_t kCountRegister = 0x2B;
    static constexpr uint8_t kFifoRegister = 0x30;

private:
    mutable std::mutex m_mutex;
    Edid m_edid;
    std::array<uint8_t, 256> m_registers{};
    std::vector<uint8_t> m_fifo;
    size_t m_fifoPosition = 0;
    uint8_t m_pointer = 0;
};

// The light controller on bridge bus 2: byte registers that remember every
// write, with the clock time it arrived at.
class SimLightController final : public I2cDevice {
public:
    struct RegisterWrite {
        uint8_t reg = 0;
        std::vector<uint8_t> data;
        platform::Clock::TimePoint at{};
    };

    bool write(std::span<const uint8_t> bytes) override;
    bool read(std::span<uint8_t> bytes) override;

    std::vector<RegisterWrite> writes() const;
    void clearWrites();

private:
    mutable std::mutex m_mutex;
    std::array<uint8_t, 256> m_registers{};
    std::vector<RegisterWrite> m_writes;
    uint8_t m_pointer = 0;
};

// The codec that answers the identification reads for an audio codec id,
// with the device address it sits at on bridge bus 1; no chip for id 3.
struct AudioCodecChip {
    uint8_t address = 0;
    std::shared_ptr<RegisterFileDevice> device;
};
std::vector<AudioCodecChip> audioCodecChipsFor(uint8_t codecId);

} // namespace telvoran::sim

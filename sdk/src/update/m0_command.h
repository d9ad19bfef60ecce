#pragma once
// The microcontroller boot loader's registers and the command written to
// it. A command is one I2C write: the command register, the operation
// letter, a reserved zero, the flash address (big-endian u32), the number
// of 128-byte blocks (big-endian u16) and, for a block write or verify,
// the block's 128 data bytes.
#include <array>
#include <cstdint>
#include <span>

namespace VideoConsoleCore {

inline constexpr uint8_t CMD_REG_R_BL_WorkMode = 0xE0;
inline constexpr uint8_t CMD_REG_R_Busy = 0xE1;
inline constexpr uint8_t CMD_REG_W_Command = 0xE2;
inline constexpr uint8_t CMD_REG_JumpBootLoader = 0xEE;
inline constexpr uint8_t CMD_REG_BootLoader_Version = 0xFD;

// What 0xE0 reads while each runs.
inline constexpr uint8_t kBootLoaderRunning = 0;
inline constexpr uint8_t kApplicationRunning = 1;

// Image byte i lives at microcontroller flash address 0x1000 + i.
inline constexpr uint32_t kMcuApplicationStart = 0x1000;
inline constexpr uint32_t kMcuBlockSize = 128;
inline constexpr uint32_t kMcuLargestImage = 114688;

// The blocks an image of `length` bytes takes, the last one possibly short.
constexpr uint32_t mcuBlockCount(uint32_t length) { return (length + kMcuBlockSize - 1) / kMcuBlockSize; }

class M0Command {
public:
    enum Operation : uint8_t {
        Erase = 'e',
        BlankCheck = 'b',
        Write = 'w',
        Verify = 'v',
    };
    static constexpr size_t kHeaderLength = 9;
    static constexpr size_t kBlockCommandLength = kHeaderLength + kMcuBlockSize;

    // An erase or blank check of `blockCount` blocks from 0x1000.
    static M0Command wholeArea(Operation operation, uint16_t blockCount);
    // A write or verify of the one block at `address`: `data` (at most
    // 128 bytes) followed by 0xFF up to the block's end.
    static M0Command block(Operation operation, uint32_t address, std::span<const uint8_t> data);

    // The bytes of the I2C write, register number first.
    std::span<const uint8_t> wire() const { return std::span(m_bytes).first(m_length); }

private:
    M0Command(Operation operation, uint32_t address, uint16_t blockCount);

    std::array<uint8_t, kBlockCommandLength> m_bytes{};
    size_t m_length = kHeaderLength;
};

} // namespace VideoConsoleCore

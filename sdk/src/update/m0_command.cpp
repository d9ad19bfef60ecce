#include "update/m0_command.h"

#include <algorithm>

namespace VideoConsoleCore {

M0Command::M0Command(Operation operation, uint32_t address, uint16_t blockCount) {
    m_bytes[0] = CMD_REG_W_Command;
    m_bytes[1] = operation;
    m_bytes[2] = 0x00;
    m_bytes[3] = static_cast<uint8_t>(address >> 24);
    m_bytes[4] = static_cast<uint8_t>(address >> 16);
    m_bytes[5] = static_cast<uint8_t>(address >> 8);
    m_bytes[6] = static_cast<uint8_t>(address);
    m_bytes[7] = static_cast<uint8_t>(blockCount >> 8);
    m_bytes[8] = static_cast<uint8_t>(blockCount);
}

M0Command M0Command::wholeArea(Operation operation, uint16_t blockCount) {
    return M0Command(operation, kMcuApplicationStart, blockCount);
}

M0Command M0Command::block(Operation operation, uint32_t address, std::span<const uint8_t> data) {
    M0Command command(operation, address, 1);
    const auto payload = std::span(command.m_bytes).subspan(kHeaderLength);
    const size_t used = std::min(data.size(), payload.size());
    std::copy_n(data.begin(), used, payload.begin());
    std::fill(payload.begin() + static_cast<std::ptrdiff_t>(used), payload.end(), uint8_t{0xFF});
    command.m_length = kBlockCommandLength;
    return command;
}

} // namespace VideoConsoleCore

// Output reports as the card's USB bridge takes them.
#include <algorithm>

#include "sim/bridge_commands.h"
#include "sim/sim_card.h"

namespace telvoran::sim {

namespace {

constexpr size_t kFlashDataOffset = 4;
constexpr size_t kCommandPayloadOffset = 3;

uint32_t littleEndian32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool allZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The report kind each output command travels in.
std::optional<ReportKind> kindOfOutputCommand(uint8_t code) {
    switch (code) {
    case bridge::kMemoryWrite:
    case bridge::kMemoryReadRequest:
    case bridge::kFlashAccessMode:
    case bridge::kFlashSetLength:
    case bridge::kGpioSet:
    case bridge::kGpioWrite:
    case bridge::kGpioRead: return ReportKind::ShortCommand;
    case bridge::kIicWrite:
    case bridge::kIicRead: return ReportKind::IicAndInfo;
    default: return std::nullopt;
    }
}

// The length byte of the fixed-size commands: 2 + payload.
std::optional<uint8_t> fixedLengthByte(uint8_t code) {
    switch (code) {
    case bridge::kMemoryWrite: return 10;
    case bridge::kMemoryReadRequest: return 6;
    case bridge::kFlashAccessMode: return 7;
    case bridge::kFlashSetLength: return 6;
    case bridge::kGpioSet:
    case bridge::kGpioWrite: return 4;
    case bridge::kGpioRead: return 3;
    default: return std::nullopt;
    }
}

// The length byte an I2C command must carry, from its count byte.
uint32_t iicLengthByte(uint8_t code, uint8_t count) {
    return code == bridge::kIicWrite ? 4u + count : 5u + count;
}

} // namespace

SimCard::Result SimCard::handleOutput(std::span<const uint8_t> report) {
    const auto kind = kindOfReportId(m_layout, report[0]);
    if (!kind) {
        return Refusal{"unknown report id"};
    }
    if (report.size() != m_layout.shape(*kind).outputLength) {
        return Refusal{"output report of the wrong length"};
    }
    if (*kind == ReportKind::FlashData) {
        return handleFlashWrite(report);
    }
    return handleCommand(*kind, report);
}

SimCard::Result SimCard::handleFlashWrite(std::span<const uint8_t> report) {
    if (m_strict && !allZero(report.subspan(1, kFlashDataOffset - 1))) {
        return Refusal{"flash data report with a non-zero header"};
    }
    if (auto refusal = m_flash.write(report.subspan(kFlashDataOffset), m_strict)) {
        return Refusal{*refusal};
    }
    return std::nullopt;
}

SimCard::Result SimCard::handleCommand(ReportKind kind, std::span<const uint8_t> report) {
    const uint8_t code = report[2];
    if (kindOfOutputCommand(code) != kind) {
        return Refusal{"unknown command for this report"};
    }
    uint32_t lengthByte = report[1];
    const auto fixed = fixedLengthByte(code);
    const uint32_t expected = fixed ? *fixed : iicLengthByte(code, report[4]);
    if (lengthByte != expected) {
        if (m_strict) {
            return Refusal{"wrong length byte"};
        }
        lengthByte = expected;
    }
    // The length byte counts itself, the code and the payload.
    const size_t end = 1 + lengthByte;
    if (end > report.size()) {
        return Refusal{"command longer than its report"};
    }
    if (m_strict && !allZero(report.subspan(end))) {
        return Refusal{"non-zero tail after the command"};
    }
    const auto command = report.first(end);
    switch (code) {
    case bridge::kMemoryWrite:
    case bridge::kMemoryReadRequest: return handleMemoryCommand(code, command);
    case bridge::kFlashAccessMode:
    case bridge::kFlashSetLength: return handleFlashCommand(code, command);
    case bridge::kIicWrite:
    case bridge::kIicRead: return handleIicCommand(code, command);
    default: return handleGpioCommand(code, command);
    }
}

SimCard::Result SimCard::handleMemoryCommand(uint8_t code, std::span<const uint8_t> command) {
    const uint32_t address = littleEndian32(command.subspan(kCommandPayloadOffset));
    if (code == bridge::kMemoryWrite) {
        m_memoryWords[address] = littleEndian32(command.subspan(kCommandPayloadOffset + 4));
        return std::nullopt;
    }
    const auto found = m_memoryWords.find(address);
    uint32_t value = found == m_memoryWords.end() ? 0 : found->second;
    if (const auto fault = m_faults.memoryReadCorruptionOnce.find(address);
        fault != m_faults.memoryReadCorruptionOnce.end()) {
        value ^= fault->second;
        m_faults.memoryReadCorruptionOnce.erase(fault);
    }
    m_pending = PendingAnswer{bridge::kMemoryReadAnswer, true,
                              {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}};
    return std::nullopt;
}

SimCard::Result SimCard::handleFlashCommand(uint8_t code, std::span<const uint8_t> command) {
    if (code == bridge::kFlashAccessMode) {
        const uint32_t address = littleEndian32(command.subspan(kCommandPayloadOffset + 1));
        m_flash.setAccessMode(command[kCommandPayloadOffset], address);
        return std::nullopt;
    }
    if (auto refusal = m_flash.openWindow(littleEndian32(command.subspan(kCommandPayloadOffset)))) {
        return Refusal{*refusal};
    }
    return std::nullopt;
}

SimCard::Result SimCard::handleIicCommand(uint8_t code, std::span<const uint8_t> command) {
    const uint8_t address = command[3];
    const uint8_t count = command[4];
    const auto data = command.subspan(5, count);
    if (code == bridge::kIicWrite) {
        const bool acknowledged = m_i2c.write(address, data);
        m_pending = PendingAnswer{bridge::kIicWrite, acknowledged, {0}};
        return std::nullopt;
    }
    const uint8_t readCount = command[5 + count];
    if (readCount + 1u > m_layout.shape(ReportKind::IicAndInfo).inputLength) {
        return Refusal{"I2C read longer than its answer report"};
    }
    std::vector<uint8_t> answer(readCount + 1u, 0);
    const bool acknowledged = m_i2c.writeThenRead(address, data, std::span(answer).subspan(1));
    m_pending = PendingAnswer{bridge::kIicRead, acknowledged, std::move(answer)};
    return std::nullopt;
}

SimCard::Result SimCard::handleGpioCommand(uint8_t code, std::span<const uint8_t> command) {
    const uint8_t pin = command[kCommandPayloadOffset];
    switch (code) {
    case bridge::kGpioSet: m_gpioSettings[pin] = command[4]; break;
    case bridge::kGpioWrite: m_gpioLevels[pin] = command[4]; break;
    default: m_pending = PendingAnswer{bridge::kGpioRead, true, {m_gpioLevels[pin]}}; break;
    }
    return std::nullopt;
}

} // namespace telvoran::sim

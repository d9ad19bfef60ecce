// The microcontroller information line: a fixed list of registers and the
// first EDID bytes that the HDMI splitter's transmitter port 1 reads.
#include <array>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "card/mcu_bridge_frame.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;

// Registers read one byte each, in this order, for the log and the information line.
constexpr std::array<uint8_t, 14> kInformationRegisters = {0xA0, 0xA2, 0x02, 0x0C, 0x0E, 0x10, 0x11,
                                                           0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0xC6};

constexpr uint8_t kSplitterBus = 0;
constexpr uint8_t kSplitterDevice = 0x6A;
// Register writes that make the splitter fetch the transmitter's EDID.
constexpr std::array<std::pair<uint8_t, uint8_t>, 6> kEdidFetchSetup = {
    {{0x2E, 0x09}, {0x29, 0xA0}, {0x2A, 0x00}, {0x2B, 0x20}, {0x2C, 0x00}, {0x2D, 0x00}}};
constexpr uint8_t kEdidFetchRegister = 0x2E;
constexpr uint8_t kEdidFetchStart = 0x03;
constexpr uint8_t kEdidFifoRegister = 0x30;
constexpr uint8_t kEdidReadLength = 0x20;
constexpr size_t kEdidShownBytes = 12;

// The verdict on the first EDID bytes b1 to b12 (b[0] to b[11] here).
std::pair<const char*, const char*> edidVerdict(const std::array<uint8_t, kEdidShownBytes>& b) {
    // True when every byte from index from to index to, both included, equals value.
    const auto all = [&](size_t from, size_t to, uint8_t value) {
        return std::all_of(b.begin() + from, b.begin() + to + 1, [&](uint8_t x) { return x == value; });
    };
    // The standard EDID header: 00, six FF bytes, 00.
    if (b[0] == 0 && b[7] == 0 && all(1, 6, 0xFF)) {
        return {"Tx_EDID Read Result: true", "EDID: true"};
    }
    // The other accepted pattern: byte 4 is FF and bytes 5 to 11 are all zero.
    if (b[4] == 0xFF && all(5, 11, 0)) {
        return {"Tx_EDID Read Result: true (old firmware version)", "EDID: true"};
    }
    return {"Tx_EDID Read Result: false", "EDID: false"};
}

} // namespace

uint8_t VideoConsoleCoreImp::getMcuInfo() {
    if (!guardInitialized() || !guardSelected() ||
        !guardNotUpdating("Cannot Get MCU Info when you update the firmware!\n")) {
        return 0;
    }
    // Without an answering microcontroller, the state callback gets an error line and no register
    // is read.
    if (!Check_MCU()) {
        fileLog(std::string(40, '-'));
        fileLog("[MCU info]");
        fileLog("ERROR: No MCU detected");
        reportDeviceState({.info = "[MCU_Info] ERROR: No MCU detected"});
        return 0;
    }
    fileLog(std::string(40, '-'));
    fileLog("[MCU info]");
    std::string text;
    for (const uint8_t reg : kInformationRegisters) {
        uint8_t value = 0;
        // A failed register read returns 0 without reporting, leaving a partial section in the
        // log.
        if (!mcuReadBytes(reg, std::span(&value, 1))) {
            return 0;
        }
        fileLog(fmt::format("MCU addr: {:02x}, value: {:02x}", reg, value));
        text += fmt::format("{:02x}={:02x} ", reg, value);
    }
    // The EDID text follows the trailing space of the last register pair; it may be empty, and the
    // line is still reported.
    text += readSplitterEdidText();
    reportDeviceState({.info = "[MCU_Info] " + text});
    return 1;
}

std::string VideoConsoleCoreImp::readSplitterEdidText() {
    using telvoran::platform::clock;
    // One bridge transaction: nothing else may reach the splitter between
    // its set-up, the fetch and the read-back.
    std::lock_guard lock(m_deviceLock);
    // A failed set-up write ends the read with no text.
    for (const auto& [reg, value] : kEdidFetchSetup) {
        if (!mcuBridgeWrite(kSplitterBus, kSplitterDevice, reg, 1, std::span(&value, 1))) {
            return {};
        }
    }
    clock().sleepFor(100ms);
    if (!mcuBridgeWrite(kSplitterBus, kSplitterDevice, kEdidFetchRegister, 1, std::span(&kEdidFetchStart, 1))) {
        return {};
    }
    clock().sleepFor(100ms);
    const auto request = mcuBridgeReadFrame(kSplitterBus, kSplitterDevice, kEdidFifoRegister, 1, kEdidReadLength);
    // Address length 1 and a count of 32 always pass the frame checks, so request always holds a
    // frame.
    std::vector<uint8_t> frame = *request;
    if (!AccessIicData(kIicModeWrite, kMcuI2cAddress, static_cast<uint8_t>(frame.size()), frame.data(), 0)) {
        return {};
    }
    // Only a busy timeout yields text, so the information line records it; a failed status read
    // leaves the line without EDID text.
    switch (pollMcuBridgeStatus()) {
    case McuBridgeStatus::Idle:
        break;
    case McuBridgeStatus::ReadFailed:
        debugOut("Iic Access Fail!\n");
        return {};
    case McuBridgeStatus::Busy:
        fileLog("IT6663 TX EDID: Iic Timeout!");
        debugOut("Iic Timeout!\n");
        return "TX_EDID: Iic Timeout!";
    }
    std::array<uint8_t, kEdidReadLength> answer{};
    // All 32 requested bytes are read back, though only the first 12 are shown.
    if (!mcuReadBytes(kMcuBridgeDataRegister, answer)) {
        return {};
    }
    std::array<uint8_t, kEdidShownBytes> first{};
    std::copy_n(answer.begin(), kEdidShownBytes, first.begin());
    fileLog(fmt::format("IT6663 TxPort1 EDID: {:02x}", fmt::join(first, " ")));
    const auto [logLine, verdict] = edidVerdict(first);
    fileLog(logLine);
    // Returns the short verdict, a comma and the 12 bytes in hex, such as 'EDID: true, 00 ff ff ff
    // ff ff ff 00' followed by four more bytes.
    return fmt::format("{}, {:02x}", verdict, fmt::join(first, " "));
}

} // namespace VideoConsoleCore

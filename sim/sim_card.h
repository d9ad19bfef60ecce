#pragma once
// One simulated capture card as the host sees it over HID: the USB bridge
// with its memory words, GPIO pins, serial flash window, I2C bus and
// information answers. Strict by default: a malformed report, an answer that
// was not asked for or a flash write past its window fails the exchange.
// Thread-safe; every exchange is one step under the card's lock.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/i2c_bus.h"
#include "sim/report_layout.h"
#include "sim/serial_flash.h"
#include "sim/sim_microcontroller.h"
#include "sim/trace.h"

namespace telvoran::sim {

// The speed class of the USB port the card sits on.
enum class UsbPortSpeed : uint8_t { Low = 0, Full = 1, High = 2, Super = 3 };

struct CardIdentity {
    uint16_t vendorId = 0xABCD;
    uint16_t productId = 0x2700;
    uint16_t versionNumber = 0x0100;
    std::string serial = "SIM00001";
    // The bus-reported device description.
    std::string description = "Simulated HDMI capture card";
    UsbPortSpeed portSpeed = UsbPortSpeed::Super;
    // The port the card is plugged into: a USB 3 port or a USB 2 one.
    bool onUsb3Port = true;
    // Plugged into an external hub rather than straight into the computer.
    bool behindHub = false;
};

// What the bridge answers to the stand-alone information reads, from byte 0
// of the input report; the rest of the report is zero.
struct InformationAnswers {
    // Chip index 25, little-endian.
    std::vector<uint8_t> flashId{0x19, 0x00};
    std::vector<uint8_t> hdmiInfo = std::vector<uint8_t>(24, 0);
    std::vector<uint8_t> unnamedInfo;
    // 1920 x 1080, 60 frames, colour format 2.
    std::vector<uint8_t> usbInfo{0x07, 0x80, 0x04, 0x38, 60, 2};
};

// What the bridge's firmware leaves where the host reads its version.
struct BridgeFirmware {
    // At flash 0x4F0000, zero-padded to 16 bytes; at most 16 characters.
    std::string versionText = "24.10.22.01";
    // The low bytes of the memory words at 84, 88, 92 and 96.
    std::array<uint8_t, 4> memoryVersion{0x24, 0x10, 0x22, 0x01};
    // The first byte of the boot-loader configuration sector at 0x70000.
    uint8_t bootConfigByte = 0x01;
};

struct SimCardConfig {
    CardIdentity identity;
    ReportLayout layout = defaultReportLayout();
    uint32_t flashSize = 16u << 20;
    // The sector the bridge erases before it programs (useFlashChip).
    uint32_t flashSectorSize = 0x10000;
    InformationAnswers answers;
    bool strict = true;
    bool tracing = true;
    // The most the trace holds, its entries and their bytes together, so
    // that a test stuck in a loop of exchanges cannot fill the machine.
    size_t traceBudgetBytes = 64u << 20;
    // Given instead of the descriptor built from the layout: a card that
    // declares its reports wrongly. The card still speaks its layout.
    std::optional<std::vector<uint8_t>> reportDescriptor;
    // The microcontroller at I2C address 0x1A; a card without one when
    // empty.
    std::optional<MicrocontrollerConfig> microcontroller = MicrocontrollerConfig{};
    // Written into the flash and memory words where the chip holds them.
    BridgeFirmware bridgeFirmware;
};

// The card carries `chip`: its size, sector size and the chip index the
// bridge reports.
void useFlashChip(SimCardConfig& config, const FlashChipModel& chip);

class SimCard {
public:
    // How the card took one exchange.
    enum class Outcome { Done, Failed, NoAnswer };

    // Throws std::invalid_argument for a config that isValidConfig refuses.
    explicit SimCard(SimCardConfig config);
    // A valid report layout, information answers that fit their reports
    // and a bridge version text of at most 16 characters.
    static bool isValidConfig(const SimCardConfig& config);

    const CardIdentity& identity() const { return m_identity; }
    const ReportLayout& layout() const { return m_layout; }
    std::vector<uint8_t> reportDescriptor() const;

    // --- the wire, as the HID backend delivers it ---
    Outcome takeOutputReport(std::span<const uint8_t> report);
    // buffer[0] names the report id; the card writes exactly one report.
    Outcome giveInputReport(std::span<uint8_t> buffer, uint32_t declaredLength);
    // On the bus: attached and not vanished.
    bool present() const;
    void setAttached(bool attached);
    // The host opened a handle on the card (see
    // SimMicrocontroller::hostOpened).
    void hostOpened();

    // --- bridge state ---
    void setMemoryWord(uint32_t address, uint32_t value);
    uint32_t memoryWord(uint32_t address) const;
    void setGpioLevel(uint8_t pin, uint8_t level);
    uint8_t gpioLevel(uint8_t pin) const;
    uint8_t gpioSetting(uint8_t pin) const;
    bool loadFlash(uint32_t address, std::span<const uint8_t> bytes);
    std::vector<uint8_t> flashBytes(uint32_t address, uint32_t length) const;
    FlashWindow flashWindow() const;
    uint32_t flashSize() const;
    // Every window the host opened since the card was made or the log was
    // cleared.
    std::vector<FlashWindowRecord> flashWindowLog() const;
    void clearFlashWindowLog();
    size_t flashPagesHeld() const;

    // --- I2C bus ---
    void attachI2cDevice(uint8_t address, std::shared_ptr<I2cDevice> device);
    void detachI2cDevice(uint8_t address);
    std::shared_ptr<I2cDevice> i2cDevice(uint8_t address) const;
    void setI2cNak(uint8_t address, bool nak);
    // The microcontroller the card was built with; null for a card without
    // one. It stays the same object when a test attaches another device at
    // its address.
    std::shared_ptr<SimMicrocontroller> microcontroller() const { return m_microcontroller; }

    // --- information answers; false, changing nothing, when the answer
    // does not fit its input report ---
    bool setFlashChipIndex(uint16_t index);
    bool setFlashIdAnswer(std::vector<uint8_t> bytes);
    bool setHdmiInfo(std::vector<uint8_t> bytes);
    bool setUsbInfo(std::vector<uint8_t> bytes);
    bool setUnnamedInfo(std::vector<uint8_t> bytes);

    // --- faults ---
    void failExchange(uint64_t number);
    // Exchange `number` does what it asks, then fails: a write report whose
    // data the card programmed, an answer the host never receives.
    void carryOutThenFailExchange(uint64_t number);
    void failCommandCode(uint8_t code);
    void vanishAfter(uint64_t exchanges);
    void stopAnswering(bool stop);
    void corruptFlashReadBack(uint32_t flashAddress, uint8_t flipBits);
    // Flips the bits in the next flash read report that covers the address
    // only; later reads give the flash as it is.
    void corruptNextFlashRead(uint32_t flashAddress, uint8_t flipBits);
    // Flips the bits in the next read of the memory word only; the word
    // itself keeps its value.
    void corruptNextMemoryRead(uint32_t address, uint32_t flipBits);
    // Replaces the flash window's faults and starts their counts again.
    void setFlashFaults(const FlashFaults& faults);
    void clearFaults();

    // --- checking ---
    void setStrict(bool strict);
    void setTracing(bool tracing);
    std::vector<TraceEntry> trace() const;
    // Exchanges past the trace's budget are counted here only.
    uint64_t traceDropped() const;
    void clearTrace();
    uint64_t exchangeCount() const;
    // Why the last failed exchange failed; empty when none failed.
    std::string lastFailure() const;

private:
    struct PendingAnswer {
        uint8_t code = 0;
        bool acknowledged = true;  // an I2C transfer that was not NAKed
        std::vector<uint8_t> bytes;
    };
    // A refusal names what was wrong; a fault carries no reason of its own.
    struct Refusal {
        std::string reason;
    };
    using Result = std::optional<Refusal>;

    static const SimCardConfig& validated(const SimCardConfig& config);
    void installBridgeFirmware(const BridgeFirmware& firmware);

    // Faults and bookkeeping around one exchange; lock held.
    bool gone() const;
    std::optional<std::string> injectedFault(uint8_t code);
    Result afterCarryingOut(Result handled);
    void record(TraceEntry entry);
    Outcome finish(TraceEntry entry, const Result& refusal);

    // Output reports (sim_card_output.cpp).
    Result handleOutput(std::span<const uint8_t> report);
    Result handleFlashWrite(std::span<const uint8_t> report);
    Result handleCommand(ReportKind kind, std::span<const uint8_t> report);
    Result handleMemoryCommand(uint8_t code, std::span<const uint8_t> command);
    Result handleFlashCommand(uint8_t code, std::span<const uint8_t> command);
    Result handleIicCommand(uint8_t code, std::span<const uint8_t> command);
    Result handleGpioCommand(uint8_t code, std::span<const uint8_t> command);

    // Input reports (sim_card_input.cpp).
    Result handleInput(std::span<uint8_t> buffer, uint32_t declaredLength, std::vector<uint8_t>& answer);
    Result answerFlashRead(std::vector<uint8_t>& answer);
    Result answerCommand(ReportKind kind, uint8_t code, std::vector<uint8_t>& answer);

    uint8_t codeOfOutput(std::span<const uint8_t> report) const;
    uint8_t codeOfInput(uint8_t reportId, uint32_t declaredLength) const;
    bool setAnswer(std::vector<uint8_t>& slot, std::vector<uint8_t> bytes, ReportKind kind);

    mutable std::mutex m_mutex;
    const CardIdentity m_identity;
    const ReportLayout m_layout;
    const std::optional<std::vector<uint8_t>> m_descriptorOverride;
    bool m_attached = false;
    bool m_strict;
    bool m_tracing;
    std::map<uint32_t, uint32_t> m_memoryWords;
    std::array<uint8_t, 256> m_gpioLevels{};
    std::array<uint8_t, 256> m_gpioSettings{};
    BridgeFlash m_flash;
    I2cBus m_i2c;
    InformationAnswers m_answers;
    const std::shared_ptr<SimMicrocontroller> m_microcontroller;
    std::optional<PendingAnswer> m_pending;
    FaultPlan m_faults;
    uint64_t m_exchanges = 0;
    std::vector<TraceEntry> m_trace;
    const size_t m_traceBudgetBytes;
    size_t m_traceBytes = 0;
    uint64_t m_traceDropped = 0;
    std::string m_lastFailure;
};

} // namespace telvoran::sim

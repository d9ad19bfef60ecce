#pragma once
// The card's microcontroller at I2C address 0x1A: byte registers reached by
// writing the register number (then data for a write, or a read for a
// read), and an I2C bridge to the chips on its own three buses.
//
// After a jump (0xEE) the boot loader runs (see sim_boot_loader.h). It
// answers only its own registers (0xE0, 0xE1, 0xE2, 0xFD) and the update
// light (0xC8), which it drives while it works; every other register is not
// acknowledged until the application runs again.
//
// Strict like the rest of the card: it answers only what the protocol asks.
// A read of a register that was not addressed just before, a register it
// does not have, a width the register does not hold, a write to a read-only
// register and a malformed bridge frame are not acknowledged.
//
// Thread-safe. Hooks run under the microcontroller's own (recursive) lock:
// they may call its methods but must not drive the card.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "sim/i2c_bus.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_firmware_version.h"
#include "sim/mcu_bridge_devices.h"

namespace telvoran::sim {

struct MicrocontrollerConfig {
    McuFirmwareVersion firmware;
    uint8_t bootLoaderVersion = 0x01;  // 0xFD
    uint8_t operatingState = 0x00;     // 0x02: 0 standby
    Edid edid = defaultEdid();
    // Fit the codec chips that answer for the codec id of 0xA2 on bus 1.
    bool fitAudioCodec = true;
    // Keep the accesses, LED writes and bridge frames (off for cards that
    // run for as long as a program does); also the boot loader's commands.
    bool recording = true;
    BootLoaderConfig bootLoader;
};

class SimMicrocontroller final : public I2cDevice {
public:
    static constexpr uint8_t kAddress = 0x1A;
    static constexpr uint8_t kApplicationMode = 1;
    static constexpr uint8_t kBootLoaderMode = 0;
    // A busy count that never runs out.
    static constexpr uint32_t kBusyForever = std::numeric_limits<uint32_t>::max();

    // Register numbers.
    static constexpr uint8_t kOperatingState = 0x02;
    static constexpr uint8_t kVersionDeviceType = 0xA0;
    static constexpr uint8_t kVersionByte = 0xA1;
    static constexpr uint8_t kVersionRest = 0xA2;
    static constexpr uint8_t kLightUpdateFlag = 0xB0;
    static constexpr uint8_t kSave = 0xBC;
    static constexpr uint8_t kGpioLed = 0xC8;
    static constexpr uint8_t kBridgeFrame = 0xCD;
    static constexpr uint8_t kBridgeData = 0xCE;
    static constexpr uint8_t kBridgeStatus = 0xCF;
    static constexpr uint8_t kWorkMode = 0xE0;
    static constexpr uint8_t kBusy = 0xE1;
    static constexpr uint8_t kCommand = 0xE2;
    static constexpr uint8_t kJumpBootLoader = 0xEE;
    static constexpr uint8_t kBootLoaderVersion = 0xFD;

    // Bridge buses and the chips the card carries on them.
    static constexpr uint8_t kEdidBus = 0;
    static constexpr uint8_t kEdidDevice = 0x6A;
    static constexpr uint8_t kAudioBus = 1;
    static constexpr uint8_t kLightBus = 2;
    static constexpr uint8_t kLightDevice = 0xCE;

    // One register access as it reached the microcontroller. A write
    // carries its data, a read what it handed out (empty when refused).
    struct Access {
        enum class Kind { Write, Read } kind = Kind::Read;
        uint8_t reg = 0;
        std::vector<uint8_t> bytes;
        bool acknowledged = false;
    };
    struct LedWrite {
        uint8_t value = 0;
        platform::Clock::TimePoint at{};
    };
    // A bridge frame as written to 0xCD, without the register number.
    struct BridgeFrame {
        uint8_t bus = 0;
        bool read = false;
        uint8_t device = 0;
        uint8_t addressLength = 0;
        uint32_t registerAddress = 0;
        uint8_t count = 0;
        std::vector<uint8_t> data;   // a write's data bytes
        std::vector<uint8_t> raw;    // every byte after 0xCD
    };
    // Takes a boot-loader command written to 0xE2 (the bytes after the
    // register number); false refuses it.
    using CommandHook = std::function<bool(SimMicrocontroller&, std::span<const uint8_t> command)>;

    explicit SimMicrocontroller(const MicrocontrollerConfig& config = {});

    bool write(std::span<const uint8_t> bytes) override;
    bool read(std::span<uint8_t> bytes) override;

    // --- versions and plain registers ---
    void setFirmwareVersion(const McuFirmwareVersion& version);
    McuFirmwareVersion firmwareVersion() const;
    void setBootLoaderVersion(uint8_t version);
    void setOperatingState(uint8_t state);
    // The one-byte registers of the audio, HDCP and light maps (0x0C to
    // 0x17, 0xB0, 0xC6); the write sides 0x18 to 0x1A land in 0x13 to 0x15.
    void setRegister(uint8_t reg, uint8_t value);
    uint8_t registerValue(uint8_t reg) const;

    // --- boot loader shape ---
    void setWorkMode(uint8_t mode);
    uint8_t workMode() const;
    // The next `reads` reads of 0xE1 are non-zero, whatever the boot loader
    // does.
    void setBusyReads(uint32_t reads);
    // Takes 0xE2 writes in place of the boot loader, in either mode.
    void setCommandHook(CommandHook hook);
    SimBootLoader& bootLoader() { return m_bootLoader; }
    const SimBootLoader& bootLoader() const { return m_bootLoader; }
    // The application never jumps: 0xEE is taken but 0xE0 stays 1.
    void refuseBootLoaderJump(bool refuse);
    // A restart (the card plugged in again): the boot loader starts the
    // application when its flash holds one (see
    // SimBootLoader::applicationBootable), whose version registers then come
    // from the flash; otherwise it stays in the boot loader. True when the
    // application runs.
    bool restartIntoApplication();
    // The host opened the card anew. A real card is re-plugged after an
    // update before it is selected again; a simulated one cannot be, so a
    // boot loader that has written and verified a whole image starts it
    // here, the way the re-plugged card would. Anything else stays as it is.
    void hostOpened();

    // --- saves on 0xBC ---
    // The next `reads` status reads after a save show the save busy.
    void setSaveBusyReads(uint32_t reads);
    // The status a finished save reads (0x00 done, 0x10, 0x20, 0x40 errors).
    void setSaveResult(uint8_t status);
    // Saves of the audio and HDCP settings taken so far.
    uint32_t audioSaveCount() const;
    // The 80-byte LED parameter table of the last LED save.
    std::array<uint8_t, 80> ledParameterTable() const;
    void setLedParameterTable(const std::array<uint8_t, 80>& table);

    // --- bridge ---
    void attachBridgeDevice(uint8_t bus, uint8_t address, std::shared_ptr<I2cDevice> device);
    void detachBridgeDevice(uint8_t bus, uint8_t address);
    std::shared_ptr<I2cDevice> bridgeDevice(uint8_t bus, uint8_t address) const;
    // Replaces the codec chips on bus 1 by those that answer for `codecId`
    // (the version registers keep their codec id).
    void fitAudioCodec(uint8_t codecId);
    std::shared_ptr<SimEdidSource> edidSource() const { return m_edidSource; }
    std::shared_ptr<SimLightController> lightController() const { return m_lightController; }
    // The next `reads` reads of 0xCF after each frame are non-zero.
    void setBridgeBusyReads(uint32_t reads);

    // --- faults ---
    // Every access to the register is not acknowledged.
    void nakRegister(uint8_t reg, bool nak = true);
    // 0xCF never reads 0 again until cleared.
    void setBridgeStuckBusy(bool stuck);
    // Transfers to the splitter never finish: its EDID read times out.
    void setEdidReadTimeout(bool timeout);

    // --- records ---
    std::vector<Access> accesses() const;
    std::vector<LedWrite> gpioLedWrites() const;
    std::vector<BridgeFrame> bridgeFrames() const;
    // Forgets the accesses, LED writes and bridge frames seen so far.
    void clearRecords();

private:
    struct BridgeTransfer {
        uint32_t busyReads = 0;
        bool stuck = false;
        // What a read brought back; nothing when the chip did not answer or
        // the frame was a write.
        std::optional<std::vector<uint8_t>> data;
    };

    bool writeRegister(uint8_t reg, std::span<const uint8_t> data);
    // Whether the code running now has register `reg`.
    bool hasRegister(uint8_t reg) const;
    std::optional<std::vector<uint8_t>> readRegister(uint8_t reg, size_t count);
    bool takeBridgeFrame(std::span<const uint8_t> frame);
    std::optional<std::vector<uint8_t>> readSave(size_t count);
    bool takeSave(std::span<const uint8_t> data);
    uint8_t nextBusyValue(uint32_t& busyReads);
    void record(Access::Kind kind, uint8_t reg, std::span<const uint8_t> bytes, bool acknowledged);

    mutable std::recursive_mutex m_mutex;
    McuFirmwareVersion m_firmware;
    uint8_t m_bootLoaderVersion;
    std::array<uint8_t, 256> m_registers{};
    uint8_t m_workMode = kApplicationMode;
    uint32_t m_busyReads = 0;
    CommandHook m_commandHook;
    SimBootLoader m_bootLoader;
    bool m_jumpRefused = false;
    uint32_t m_saveBusyReadsSetting = 0;
    uint32_t m_saveBusyReads = 0;
    uint8_t m_saveBusyBit = 0;
    uint8_t m_saveResult = 0x00;
    uint32_t m_audioSaves = 0;
    std::array<uint8_t, 80> m_ledTable{};
    std::optional<uint8_t> m_addressed;
    std::array<I2cBus, 4> m_buses;
    std::shared_ptr<SimEdidSource> m_edidSource;
    std::shared_ptr<SimLightController> m_lightController;
    uint32_t m_bridgeBusyReads = 0;
    bool m_bridgeStuck = false;
    bool m_edidTimeout = false;
    std::optional<BridgeTransfer> m_transfer;
    std::set<uint8_t> m_nakedRegisters;
    bool m_recording;
    std::vector<Access> m_accesses;
    std::vector<LedWrite> m_ledWrites;
    std::vector<BridgeFrame> m_bridgeFrames;
};

} // namespace telvoran::sim

#include "sim/sim_microcontroller.h"

#include <algorithm>

namespace telvoran::sim {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// What a busy status or busy flag reads.
constexpr uint8_t kBusyValue = 0x01;
constexpr uint8_t kHdmiVideoLocked = 0x0C;
constexpr uint8_t kHdcpEnable = 0x0E;
constexpr uint8_t kHdcpUnlock = 0x0F;
constexpr uint8_t kFirstVolume = 0x10;
constexpr uint8_t kLastVolume = 0x12;
constexpr uint8_t kFirstMuteRead = 0x13;
constexpr uint8_t kLastPlugIn = 0x17;
constexpr uint8_t kFirstMuteWrite = 0x18;
constexpr uint8_t kLastMuteWrite = 0x1A;
constexpr uint8_t kInfoOnly = 0xC6;
constexpr uint8_t kAudioCodecAddresses[] = {0x34, 0x36, 0x38};

// The status byte, four unused bytes and the 80-byte LED table.
constexpr size_t kSaveBlockLength = 85;
constexpr size_t kSaveBlockHeader = 5;
constexpr size_t kLedSaveLength = 85;
constexpr uint8_t kSaveAudioHdcp = 1;
constexpr uint8_t kSaveLedParameters = 2;
constexpr uint8_t kSaveAudioBusyBit = 0x01;
constexpr uint8_t kSaveLedBusyBit = 0x02;

// One-byte registers read as they are stored.
bool isPlainReadRegister(uint8_t reg) {
    return reg == SimMicrocontroller::kOperatingState || (reg >= kHdmiVideoLocked && reg <= kLastPlugIn &&
                                                          reg != kHdcpUnlock && reg != 0x0D) ||
           reg == SimMicrocontroller::kLightUpdateFlag || reg == kInfoOnly;
}

// One-byte registers written as they are stored.
bool isPlainWriteRegister(uint8_t reg) {
    return reg == kHdcpEnable || reg == kHdcpUnlock || (reg >= kFirstVolume && reg <= kLastVolume) ||
           reg == SimMicrocontroller::kLightUpdateFlag;
}

// The frame's fields, or nothing when it is malformed: bus in bits 0-1 and
// nothing else but the read bit, an address length of 1 to 4, a count of 1
// or more, and exactly as many bytes as the frame announces.
std::optional<SimMicrocontroller::BridgeFrame> parseBridgeFrame(std::span<const uint8_t> frame) {
    constexpr size_t kAddressAt = 3;
    if (frame.size() < kAddressAt) {
        return std::nullopt;
    }
    const uint8_t control = frame[0];
    const uint8_t addressLength = frame[2];
    if ((control & 0x7C) != 0 || addressLength < 1 || addressLength > 4 ||
        frame.size() < kAddressAt + addressLength + 1u) {
        return std::nullopt;
    }
    SimMicrocontroller::BridgeFrame parsed;
    parsed.bus = control & 0x03;
    parsed.read = (control & 0x80) != 0;
    parsed.device = frame[1];
    parsed.addressLength = addressLength;
    for (size_t i = 0; i < addressLength; ++i) {
        parsed.registerAddress = parsed.registerAddress << 8 | frame[kAddressAt + i];
    }
    const size_t countAt = kAddressAt + addressLength;
    parsed.count = frame[countAt];
    const size_t expected = countAt + 1 + (parsed.read ? 0u : parsed.count);
    if (parsed.count == 0 || frame.size() != expected) {
        return std::nullopt;
    }
    if (!parsed.read) {
        parsed.data.assign(frame.begin() + static_cast<std::ptrdiff_t>(countAt + 1), frame.end());
    }
    parsed.raw.assign(frame.begin(), frame.end());
    return parsed;
}

} // namespace

SimMicrocontroller::SimMicrocontroller(const MicrocontrollerConfig& config)
    : m_firmware(config.firmware),
      m_bootLoaderVersion(config.bootLoaderVersion),
      m_bootLoader([&config] {
          BootLoaderConfig bootLoader = config.bootLoader;
          bootLoader.recording = bootLoader.recording && config.recording;
          return bootLoader;
      }()),
      m_edidSource(std::make_shared<SimEdidSource>(config.edid)),
      m_lightController(std::make_shared<SimLightController>()),
      m_recording(config.recording) {
    m_registers[kOperatingState] = config.operatingState;
    m_registers[kHdmiVideoLocked] = 1;
    m_buses[kEdidBus].attach(kEdidDevice, m_edidSource);
    m_buses[kLightBus].attach(kLightDevice, m_lightController);
    if (config.fitAudioCodec) {
        fitAudioCodec(m_firmware.codecAndBuild[0]);
    }
}

// --- the wire ---

bool SimMicrocontroller::write(std::span<const uint8_t> bytes) {
    Lock lock(m_mutex);
    m_addressed.reset();
    if (bytes.empty()) {
        return false;
    }
    const uint8_t reg = bytes[0];
    const auto data = bytes.subspan(1);
    if (m_nakedRegisters.contains(reg) || !hasRegister(reg)) {
        record(data.empty() ? Access::Kind::Read : Access::Kind::Write, reg, data, false);
        return false;
    }
    if (data.empty()) {
        // The register number alone addresses the register for the read
        // that follows.
        m_addressed = reg;
        return true;
    }
    const bool taken = writeRegister(reg, data);
    record(Access::Kind::Write, reg, data, taken);
    return taken;
}

bool SimMicrocontroller::read(std::span<uint8_t> bytes) {
    Lock lock(m_mutex);
    if (!m_addressed) {
        return false;
    }
    const uint8_t reg = *m_addressed;
    m_addressed.reset();
    const auto value = readRegister(reg, bytes.size());
    if (!value) {
        record(Access::Kind::Read, reg, {}, false);
        return false;
    }
    std::copy(value->begin(), value->end(), bytes.begin());
    record(Access::Kind::Read, reg, *value, true);
    return true;
}

bool SimMicrocontroller::writeRegister(uint8_t reg, std::span<const uint8_t> data) {
    switch (reg) {
    case kSave: return takeSave(data);
    case kBridgeFrame: return takeBridgeFrame(data);
    case kCommand:
        if (m_commandHook) {
            return m_commandHook(*this, data);
        }
        return m_workMode == kBootLoaderMode && m_bootLoader.takeCommand(data);
    default: break;
    }
    if (data.size() != 1) {
        return false;
    }
    const uint8_t value = data[0];
    if (isPlainWriteRegister(reg)) {
        m_registers[reg] = value;
        return true;
    }
    if (reg >= kFirstMuteWrite && reg <= kLastMuteWrite) {
        m_registers[reg - kFirstMuteWrite + kFirstMuteRead] = value;
        return true;
    }
    if (reg == kGpioLed) {
        m_registers[reg] = value;
        if (m_recording) {
            m_ledWrites.push_back({value, platform::clock().now()});
        }
        return true;
    }
    if (reg == kJumpBootLoader) {
        if (value == 0x01 && !m_jumpRefused) {
            m_workMode = kBootLoaderMode;
        }
        return true;
    }
    return false;
}

std::optional<std::vector<uint8_t>> SimMicrocontroller::readRegister(uint8_t reg, size_t count) {
    if (count == 0) {
        return std::nullopt;
    }
    const auto oneByte = [count](uint8_t value) -> std::optional<std::vector<uint8_t>> {
        if (count != 1) {
            return std::nullopt;
        }
        return std::vector<uint8_t>{value};
    };
    if (isPlainReadRegister(reg)) {
        return oneByte(m_registers[reg]);
    }
    switch (reg) {
    case kVersionDeviceType: return oneByte(m_firmware.deviceType);
    case kVersionByte: return oneByte(m_firmware.version);
    case kVersionRest:
        if (count > m_firmware.codecAndBuild.size()) {
            return std::nullopt;
        }
        return std::vector<uint8_t>(m_firmware.codecAndBuild.begin(), m_firmware.codecAndBuild.begin() + count);
    case kSave: return readSave(count);
    case kBridgeStatus: {
        if (!m_transfer) {
            return oneByte(0);
        }
        if (m_transfer->stuck || m_bridgeStuck) {
            return oneByte(kBusyValue);
        }
        return oneByte(nextBusyValue(m_transfer->busyReads));
    }
    case kBridgeData: {
        // Only the data of a finished read, once, and no more than it holds.
        if (!m_transfer || m_transfer->stuck || m_bridgeStuck || m_transfer->busyReads != 0 ||
            !m_transfer->data || count > m_transfer->data->size()) {
            return std::nullopt;
        }
        std::vector<uint8_t> data(m_transfer->data->begin(), m_transfer->data->begin() + count);
        m_transfer->data.reset();
        return data;
    }
    case kWorkMode: return oneByte(m_workMode);
    case kBusy: {
        uint8_t busy = nextBusyValue(m_busyReads);
        if (busy == 0 && m_workMode == kBootLoaderMode) {
            busy = m_bootLoader.readBusy();
        }
        return oneByte(busy);
    }
    case kBootLoaderVersion: return oneByte(m_bootLoaderVersion);
    default: return std::nullopt;
    }
}

bool SimMicrocontroller::hasRegister(uint8_t reg) const {
    if (m_workMode != kBootLoaderMode) {
        return true;
    }
    return reg == kWorkMode || reg == kBusy || reg == kCommand || reg == kBootLoaderVersion || reg == kGpioLed;
}

bool SimMicrocontroller::takeBridgeFrame(std::span<const uint8_t> frame) {
    auto parsed = parseBridgeFrame(frame);
    if (!parsed) {
        return false;
    }
    const auto address = frame.subspan(3, parsed->addressLength);
    I2cBus& bus = m_buses[parsed->bus];
    BridgeTransfer transfer;
    transfer.busyReads = m_bridgeBusyReads;
    transfer.stuck = m_edidTimeout && parsed->bus == kEdidBus && parsed->device == kEdidDevice;
    if (parsed->read) {
        std::vector<uint8_t> data(parsed->count);
        if (bus.writeThenRead(parsed->device, address, data)) {
            transfer.data = std::move(data);
        }
    } else {
        std::vector<uint8_t> payload(address.begin(), address.end());
        payload.insert(payload.end(), parsed->data.begin(), parsed->data.end());
        bus.write(parsed->device, payload);
    }
    m_transfer = std::move(transfer);
    if (m_recording) {
        m_bridgeFrames.push_back(std::move(*parsed));
    }
    return true;
}

bool SimMicrocontroller::takeSave(std::span<const uint8_t> data) {
    if (data.size() == 1 && data[0] == kSaveAudioHdcp) {
        ++m_audioSaves;
        m_saveBusyBit = kSaveAudioBusyBit;
    } else if (data.size() == kLedSaveLength && data[0] == kSaveLedParameters &&
               std::all_of(data.begin() + 1, data.begin() + 5, [](uint8_t b) { return b == 0; })) {
        std::copy(data.begin() + 5, data.end(), m_ledTable.begin());
        m_saveBusyBit = kSaveLedBusyBit;
    } else {
        return false;
    }
    m_saveBusyReads = m_saveBusyReadsSetting;
    return true;
}

std::optional<std::vector<uint8_t>> SimMicrocontroller::readSave(size_t count) {
    if (count > kSaveBlockLength) {
        return std::nullopt;
    }
    std::vector<uint8_t> block(kSaveBlockLength, 0);
    block[0] = nextBusyValue(m_saveBusyReads) != 0 ? m_saveBusyBit : m_saveResult;
    std::copy_n(m_ledTable.begin(), kSaveBlockLength - kSaveBlockHeader, block.begin() + kSaveBlockHeader);
    block.resize(count);
    return block;
}

uint8_t SimMicrocontroller::nextBusyValue(uint32_t& busyReads) {
    if (busyReads == 0) {
        return 0;
    }
    if (busyReads != kBusyForever) {
        --busyReads;
    }
    return kBusyValue;
}

void SimMicrocontroller::record(Access::Kind kind, uint8_t reg, std::span<const uint8_t> bytes, bool acknowledged) {
    if (!m_recording) {
        return;
    }
    m_accesses.push_back({kind, reg, std::vector<uint8_t>(bytes.begin(), bytes.end()), acknowledged});
}

// --- settings ---

void SimMicrocontroller::setFirmwareVersion(const McuFirmwareVersion& version) {
    Lock lock(m_mutex);
    m_firmware = version;
}

McuFirmwareVersion SimMicrocontroller::firmwareVersion() const {
    Lock lock(m_mutex);
    return m_firmware;
}

void SimMicrocontroller::setBootLoaderVersion(uint8_t version) {
    Lock lock(m_mutex);
    m_bootLoaderVersion = version;
}

void SimMicrocontroller::setOperatingState(uint8_t state) {
    Lock lock(m_mutex);
    m_registers[kOperatingState] = state;
}

void SimMicrocontroller::setRegister(uint8_t reg, uint8_t value) {
    Lock lock(m_mutex);
    if (reg >= kFirstMuteWrite && reg <= kLastMuteWrite) {
        reg = static_cast<uint8_t>(reg - kFirstMuteWrite + kFirstMuteRead);
    }
    m_registers[reg] = value;
}

uint8_t SimMicrocontroller::registerValue(uint8_t reg) const {
    Lock lock(m_mutex);
    return m_registers[reg];
}

void SimMicrocontroller::setWorkMode(uint8_t mode) {
    Lock lock(m_mutex);
    m_workMode = mode;
}

uint8_t SimMicrocontroller::workMode() const {
    Lock lock(m_mutex);
    return m_workMode;
}

void SimMicrocontroller::refuseBootLoaderJump(bool refuse) {
    Lock lock(m_mutex);
    m_jumpRefused = refuse;
}

bool SimMicrocontroller::restartIntoApplication() {
    Lock lock(m_mutex);
    m_addressed.reset();
    if (!m_bootLoader.applicationBootable()) {
        m_workMode = kBootLoaderMode;
        return false;
    }
    if (const auto version = m_bootLoader.rewrittenVersion()) {
        m_firmware = *version;
    }
    m_workMode = kApplicationMode;
    return true;
}

void SimMicrocontroller::hostOpened() {
    Lock lock(m_mutex);
    if (m_workMode == kBootLoaderMode && m_bootLoader.updateCompleted()) {
        restartIntoApplication();
    }
}

void SimMicrocontroller::setBusyReads(uint32_t reads) {
    Lock lock(m_mutex);
    m_busyReads = reads;
}

void SimMicrocontroller::setCommandHook(CommandHook hook) {
    Lock lock(m_mutex);
    m_commandHook = std::move(hook);
}

void SimMicrocontroller::setSaveBusyReads(uint32_t reads) {
    Lock lock(m_mutex);
    m_saveBusyReadsSetting = reads;
}

void SimMicrocontroller::setSaveResult(uint8_t status) {
    Lock lock(m_mutex);
    m_saveResult = status;
}

uint32_t SimMicrocontroller::audioSaveCount() const {
    Lock lock(m_mutex);
    return m_audioSaves;
}

std::array<uint8_t, 80> SimMicrocontroller::ledParameterTable() const {
    Lock lock(m_mutex);
    return m_ledTable;
}

void SimMicrocontroller::setLedParameterTable(const std::array<uint8_t, 80>& table) {
    Lock lock(m_mutex);
    m_ledTable = table;
}

void SimMicrocontroller::attachBridgeDevice(uint8_t bus, uint8_t address, std::shared_ptr<I2cDevice> device) {
    Lock lock(m_mutex);
    m_buses[bus & 0x03].attach(address, std::move(device));
}

void SimMicrocontroller::detachBridgeDevice(uint8_t bus, uint8_t address) {
    Lock lock(m_mutex);
    m_buses[bus & 0x03].detach(address);
}

std::shared_ptr<I2cDevice> SimMicrocontroller::bridgeDevice(uint8_t bus, uint8_t address) const {
    Lock lock(m_mutex);
    return m_buses[bus & 0x03].device(address);
}

void SimMicrocontroller::fitAudioCodec(uint8_t codecId) {
    Lock lock(m_mutex);
    for (const uint8_t address : kAudioCodecAddresses) {
        m_buses[kAudioBus].detach(address);
    }
    for (const AudioCodecChip& chip : audioCodecChipsFor(codecId)) {
        m_buses[kAudioBus].attach(chip.address, chip.device);
    }
}

void SimMicrocontroller::setBridgeBusyReads(uint32_t reads) {
    Lock lock(m_mutex);
    m_bridgeBusyReads = reads;
}

void SimMicrocontroller::nakRegister(uint8_t reg, bool nak) {
    Lock lock(m_mutex);
    if (nak) {
        m_nakedRegisters.insert(reg);
    } else {
        m_nakedRegisters.erase(reg);
    }
}

void SimMicrocontroller::setBridgeStuckBusy(bool stuck) {
    Lock lock(m_mutex);
    m_bridgeStuck = stuck;
}

void SimMicrocontroller::setEdidReadTimeout(bool timeout) {
    Lock lock(m_mutex);
    m_edidTimeout = timeout;
}

std::vector<SimMicrocontroller::Access> SimMicrocontroller::accesses() const {
    Lock lock(m_mutex);
    return m_accesses;
}

std::vector<SimMicrocontroller::LedWrite> SimMicrocontroller::gpioLedWrites() const {
    Lock lock(m_mutex);
    return m_ledWrites;
}

std::vector<SimMicrocontroller::BridgeFrame> SimMicrocontroller::bridgeFrames() const {
    Lock lock(m_mutex);
    return m_bridgeFrames;
}

void SimMicrocontroller::clearRecords() {
    Lock lock(m_mutex);
    m_accesses.clear();
    m_ledWrites.clear();
    m_bridgeFrames.clear();
}

} // namespace telvoran::sim

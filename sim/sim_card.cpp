#include "sim/sim_card.h"

#include <stdexcept>

#include "sim/bridge_commands.h"

namespace telvoran::sim {

namespace {
constexpr uint32_t kBridgeVersionAddress = 0x4F0000;
constexpr size_t kBridgeVersionLength = 16;
constexpr uint32_t kBootConfigAddress = 0x70000;
constexpr uint32_t kMemoryVersionAddress = 84;
} // namespace

SimCard::SimCard(SimCardConfig config)
    : m_identity(validated(config).identity),
      m_layout(config.layout),
      m_descriptorOverride(std::move(config.reportDescriptor)),
      m_strict(config.strict),
      m_tracing(config.tracing),
      m_flash(config.flashSize, config.flashSectorSize),
      m_answers(std::move(config.answers)),
      m_microcontroller(config.microcontroller ? std::make_shared<SimMicrocontroller>(*config.microcontroller)
                                               : nullptr),
      m_traceBudgetBytes(config.traceBudgetBytes) {
    if (m_microcontroller) {
        m_i2c.attach(SimMicrocontroller::kAddress, m_microcontroller);
    }
    installBridgeFirmware(config.bridgeFirmware);
}

const SimCardConfig& SimCard::validated(const SimCardConfig& config) {
    if (!isValidConfig(config)) {
        throw std::invalid_argument("simulated card config");
    }
    return config;
}

void SimCard::installBridgeFirmware(const BridgeFirmware& firmware) {
    std::vector<uint8_t> version(firmware.versionText.begin(), firmware.versionText.end());
    version.resize(kBridgeVersionLength, 0);
    m_flash.chip().load(kBridgeVersionAddress, version);
    const uint8_t configByte[] = {firmware.bootConfigByte};
    m_flash.chip().load(kBootConfigAddress, configByte);
    for (size_t i = 0; i < firmware.memoryVersion.size(); ++i) {
        m_memoryWords[kMemoryVersionAddress + 4 * static_cast<uint32_t>(i)] = firmware.memoryVersion[i];
    }
}

bool SimCard::isValidConfig(const SimCardConfig& config) {
    if (!isValidLayout(config.layout)) {
        return false;
    }
    const uint16_t commandInput = config.layout.shape(ReportKind::ShortCommand).inputLength;
    const uint16_t infoInput = config.layout.shape(ReportKind::IicAndInfo).inputLength;
    const InformationAnswers& answers = config.answers;
    return config.bridgeFirmware.versionText.size() <= kBridgeVersionLength &&
           answers.flashId.size() <= commandInput && answers.hdmiInfo.size() <= infoInput &&
           answers.unnamedInfo.size() <= infoInput && answers.usbInfo.size() <= infoInput;
}

std::vector<uint8_t> SimCard::reportDescriptor() const {
    return m_descriptorOverride ? *m_descriptorOverride : buildReportDescriptor(m_layout);
}

bool SimCard::present() const {
    std::lock_guard lock(m_mutex);
    return m_attached && !gone();
}

bool SimCard::gone() const {
    return (m_faults.vanishAfter && m_exchanges >= *m_faults.vanishAfter);
}

void SimCard::setAttached(bool attached) {
    std::lock_guard lock(m_mutex);
    m_attached = attached;
}

void SimCard::hostOpened() {
    if (m_microcontroller) {
        m_microcontroller->hostOpened();
    }
}

uint8_t SimCard::codeOfOutput(std::span<const uint8_t> report) const {
    const auto kind = kindOfReportId(m_layout, report[0]);
    if (kind == ReportKind::FlashData) {
        return bridge::kFlashWrite;
    }
    return report.size() > 2 ? report[2] : 0xFF;
}

uint8_t SimCard::codeOfInput(uint8_t reportId, uint32_t declaredLength) const {
    if (kindOfReportId(m_layout, reportId) == ReportKind::FlashData) {
        return bridge::kFlashRead;
    }
    return static_cast<uint8_t>(declaredLength >> 8);
}

std::optional<std::string> SimCard::injectedFault(uint8_t code) {
    const uint64_t number = m_exchanges;
    if (m_faults.failExchangeNumber == number) {
        m_faults.failExchangeNumber.reset();
        return "injected failure of this exchange";
    }
    if (m_faults.failedCommandCodes.contains(code)) {
        return "injected failure of this command code";
    }
    return std::nullopt;
}

SimCard::Result SimCard::afterCarryingOut(Result handled) {
    if (m_faults.carryOutThenFailExchangeNumber != m_exchanges) {
        return handled;
    }
    m_faults.carryOutThenFailExchangeNumber.reset();
    return handled ? handled : Refusal{"injected failure after carrying out this exchange"};
}

void SimCard::record(TraceEntry entry) {
    if (!entry.succeeded) {
        m_lastFailure = entry.failure;
    }
    if (!m_tracing) {
        return;
    }
    const size_t size = sizeof(TraceEntry) + entry.bytes.size() + entry.failure.size();
    if (m_traceBytes + size > m_traceBudgetBytes) {
        ++m_traceDropped;
        return;
    }
    m_traceBytes += size;
    m_trace.push_back(std::move(entry));
}

SimCard::Outcome SimCard::finish(TraceEntry entry, const Result& refusal) {
    entry.succeeded = !refusal.has_value();
    if (refusal) {
        entry.failure = refusal->reason;
        if (entry.direction == TraceDirection::Input) {
            entry.bytes.clear();
        }
    }
    record(std::move(entry));
    return refusal ? Outcome::Failed : Outcome::Done;
}

SimCard::Outcome SimCard::takeOutputReport(std::span<const uint8_t> report) {
    std::lock_guard lock(m_mutex);
    if (!m_attached || report.empty()) {
        return Outcome::Failed;
    }
    if (m_faults.stopAnswering) {
        return Outcome::NoAnswer;
    }
    const bool vanished = gone();
    ++m_exchanges;
    // The bytes are kept only for a trace: copying every flash report was
    // most of a whole-image update's time.
    TraceEntry entry{m_exchanges, TraceDirection::Output, report[0], static_cast<uint32_t>(report.size()),
                     m_tracing ? std::vector<uint8_t>(report.begin(), report.end()) : std::vector<uint8_t>{}, false,
                     {}};
    if (vanished) {
        return finish(std::move(entry), Refusal{"card vanished"});
    }
    if (auto fault = injectedFault(codeOfOutput(report))) {
        return finish(std::move(entry), Refusal{*fault});
    }
    return finish(std::move(entry), afterCarryingOut(handleOutput(report)));
}

SimCard::Outcome SimCard::giveInputReport(std::span<uint8_t> buffer, uint32_t declaredLength) {
    std::lock_guard lock(m_mutex);
    if (!m_attached || buffer.empty()) {
        return Outcome::Failed;
    }
    if (m_faults.stopAnswering) {
        return Outcome::NoAnswer;
    }
    const bool vanished = gone();
    ++m_exchanges;
    TraceEntry entry{m_exchanges, TraceDirection::Input, buffer[0], declaredLength, {}, false, {}};
    if (vanished) {
        return finish(std::move(entry), Refusal{"card vanished"});
    }
    if (auto fault = injectedFault(codeOfInput(buffer[0], declaredLength))) {
        return finish(std::move(entry), Refusal{*fault});
    }
    std::vector<uint8_t> answer;
    const Result refusal = afterCarryingOut(handleInput(buffer, declaredLength, answer));
    if (!refusal) {
        std::copy(answer.begin(), answer.end(), buffer.begin());
        entry.bytes = std::move(answer);
    }
    return finish(std::move(entry), refusal);
}

void SimCard::setMemoryWord(uint32_t address, uint32_t value) {
    std::lock_guard lock(m_mutex);
    m_memoryWords[address] = value;
}

uint32_t SimCard::memoryWord(uint32_t address) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_memoryWords.find(address);
    return found == m_memoryWords.end() ? 0 : found->second;
}

void SimCard::setGpioLevel(uint8_t pin, uint8_t level) {
    std::lock_guard lock(m_mutex);
    m_gpioLevels[pin] = level;
}

uint8_t SimCard::gpioLevel(uint8_t pin) const {
    std::lock_guard lock(m_mutex);
    return m_gpioLevels[pin];
}

uint8_t SimCard::gpioSetting(uint8_t pin) const {
    std::lock_guard lock(m_mutex);
    return m_gpioSettings[pin];
}

bool SimCard::loadFlash(uint32_t address, std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    return m_flash.chip().load(address, bytes);
}

std::vector<uint8_t> SimCard::flashBytes(uint32_t address, uint32_t length) const {
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> bytes(length);
    m_flash.chip().read(address, bytes);
    return bytes;
}

FlashWindow SimCard::flashWindow() const {
    std::lock_guard lock(m_mutex);
    return m_flash.window();
}

uint32_t SimCard::flashSize() const {
    std::lock_guard lock(m_mutex);
    return m_flash.chip().size();
}

void SimCard::attachI2cDevice(uint8_t address, std::shared_ptr<I2cDevice> device) {
    std::lock_guard lock(m_mutex);
    m_i2c.attach(address, std::move(device));
}

void SimCard::detachI2cDevice(uint8_t address) {
    std::lock_guard lock(m_mutex);
    m_i2c.detach(address);
}

std::shared_ptr<I2cDevice> SimCard::i2cDevice(uint8_t address) const {
    std::lock_guard lock(m_mutex);
    return m_i2c.device(address);
}

void SimCard::setI2cNak(uint8_t address, bool nak) {
    std::lock_guard lock(m_mutex);
    m_i2c.setNak(address, nak);
}

bool SimCard::setAnswer(std::vector<uint8_t>& slot, std::vector<uint8_t> bytes, ReportKind kind) {
    std::lock_guard lock(m_mutex);
    if (bytes.size() > m_layout.shape(kind).inputLength) {
        return false;
    }
    slot = std::move(bytes);
    return true;
}

bool SimCard::setFlashChipIndex(uint16_t index) {
    return setFlashIdAnswer({static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)});
}

bool SimCard::setFlashIdAnswer(std::vector<uint8_t> bytes) {
    return setAnswer(m_answers.flashId, std::move(bytes), ReportKind::ShortCommand);
}

bool SimCard::setHdmiInfo(std::vector<uint8_t> bytes) {
    return setAnswer(m_answers.hdmiInfo, std::move(bytes), ReportKind::IicAndInfo);
}

bool SimCard::setUsbInfo(std::vector<uint8_t> bytes) {
    return setAnswer(m_answers.usbInfo, std::move(bytes), ReportKind::IicAndInfo);
}

bool SimCard::setUnnamedInfo(std::vector<uint8_t> bytes) {
    return setAnswer(m_answers.unnamedInfo, std::move(bytes), ReportKind::IicAndInfo);
}

void SimCard::failExchange(uint64_t number) {
    std::lock_guard lock(m_mutex);
    m_faults.failExchangeNumber = number;
}

void SimCard::carryOutThenFailExchange(uint64_t number) {
    std::lock_guard lock(m_mutex);
    m_faults.carryOutThenFailExchangeNumber = number;
}

void SimCard::failCommandCode(uint8_t code) {
    std::lock_guard lock(m_mutex);
    m_faults.failedCommandCodes.insert(code);
}

void SimCard::vanishAfter(uint64_t exchanges) {
    std::lock_guard lock(m_mutex);
    m_faults.vanishAfter = exchanges;
}

void SimCard::stopAnswering(bool stop) {
    std::lock_guard lock(m_mutex);
    m_faults.stopAnswering = stop;
}

void SimCard::corruptFlashReadBack(uint32_t flashAddress, uint8_t flipBits) {
    std::lock_guard lock(m_mutex);
    m_faults.flashReadCorruption[flashAddress] = flipBits;
}

void SimCard::corruptNextFlashRead(uint32_t flashAddress, uint8_t flipBits) {
    std::lock_guard lock(m_mutex);
    m_faults.flashReadCorruptionOnce[flashAddress] = flipBits;
}

void SimCard::corruptNextMemoryRead(uint32_t address, uint32_t flipBits) {
    std::lock_guard lock(m_mutex);
    m_faults.memoryReadCorruptionOnce[address] = flipBits;
}

void SimCard::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults = FaultPlan{};
}

void SimCard::setStrict(bool strict) {
    std::lock_guard lock(m_mutex);
    m_strict = strict;
}

void SimCard::setTracing(bool tracing) {
    std::lock_guard lock(m_mutex);
    m_tracing = tracing;
}

std::vector<TraceEntry> SimCard::trace() const {
    std::lock_guard lock(m_mutex);
    return m_trace;
}

void SimCard::clearTrace() {
    std::lock_guard lock(m_mutex);
    m_trace.clear();
    m_traceBytes = 0;
    m_traceDropped = 0;
    m_lastFailure.clear();
}

uint64_t SimCard::traceDropped() const {
    std::lock_guard lock(m_mutex);
    return m_traceDropped;
}

uint64_t SimCard::exchangeCount() const {
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

std::string SimCard::lastFailure() const {
    std::lock_guard lock(m_mutex);
    return m_lastFailure;
}

} // namespace telvoran::sim

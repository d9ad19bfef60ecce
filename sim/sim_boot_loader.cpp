#include "sim/sim_boot_loader.h"

#include <algorithm>

#include "platform/clock.h"

namespace telvoran::sim {

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr size_t kHeaderLength = 8;  // after the register number
constexpr size_t kBlockCommandLength = kHeaderLength + SimBootLoader::kBlockSize;
constexpr uint8_t kBusyValue = 0x01;
// A command nobody polls still ends: a host that gave up waiting finds the
// boot loader idle again this long after the command.
constexpr auto kCommandRunsAtMost = std::chrono::seconds(1);

// Where the application keeps its version bytes, from its start.
constexpr uint32_t kVersionByteAt = 0x800;
constexpr uint32_t kDeviceTypeAt = 0x801;
constexpr uint32_t kCodecAndBuildAt = 0x808;

// The card's own application, whose bytes the model does not know.
constexpr uint8_t kOriginalFiller = 0x00;

uint32_t bigEndian32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool isBlockOperation(char operation) { return operation == 'w' || operation == 'v'; }
bool isAreaOperation(char operation) { return operation == 'e' || operation == 'b'; }

} // namespace

SimBootLoader::SimBootLoader(const BootLoaderConfig& config)
    : m_config(config), m_flash(kApplicationSize, kOriginalFiller), m_unverified(kBlockCount, false) {}

std::optional<uint32_t> SimBootLoader::blockOf(uint32_t address) {
    if (address < kApplicationStart || (address - kApplicationStart) % kBlockSize != 0 ||
        address - kApplicationStart >= kApplicationSize) {
        return std::nullopt;
    }
    return (address - kApplicationStart) / kBlockSize;
}

bool SimBootLoader::takeCommand(std::span<const uint8_t> command) {
    Lock lock(m_mutex);
    if (command.size() < kHeaderLength) {
        return false;
    }
    const auto operation = static_cast<char>(command[0]);
    const uint32_t address = bigEndian32(command.subspan(2, 4));
    const auto count = static_cast<uint16_t>(command[6] << 8 | command[7]);
    const auto first = blockOf(address);
    const bool wellFormed =
        command[1] == 0x00 && first &&
        ((isAreaOperation(operation) && command.size() == kHeaderLength && count >= 1 &&
          *first + count <= kBlockCount) ||
         (isBlockOperation(operation) && command.size() == kBlockCommandLength && count == 1));
    // A command written while the last one still runs is not taken: the
    // host has to wait until 0xE1 reads 0.
    if (!wellFormed || busy()) {
        return false;
    }

    const bool succeeded = !injectedFailure(operation, *first) &&
                           execute(operation, address, count, command.subspan(kHeaderLength));
    if (m_config.recording) {
        m_commands.push_back({operation, address, count, succeeded});
    }
    m_busyLeft = m_config.busyPolls;
    m_commandTakenAt = platform::clock().now();
    if (succeeded) {
        return true;
    }
    if (m_config.failure == BootLoaderFailure::LatchBusy) {
        m_busyLatched = true;
        return true;
    }
    m_busyLeft = 0;
    return false;
}

bool SimBootLoader::injectedFailure(char operation, uint32_t firstBlock) const {
    return m_failedOperations.contains(operation) || m_failedBlocks.contains({operation, firstBlock});
}

bool SimBootLoader::execute(char operation, uint32_t address, uint16_t count, std::span<const uint8_t> data) {
    const uint32_t offset = address - kApplicationStart;
    const uint32_t firstBlock = offset / kBlockSize;
    const auto begin = m_flash.begin() + offset;
    switch (operation) {
    case 'e':
        std::fill_n(begin, static_cast<size_t>(count) * kBlockSize, uint8_t{0xFF});
        std::fill_n(m_unverified.begin() + firstBlock, count, true);
        m_application = Application::Rewritten;
        return true;
    case 'b':
        return std::all_of(begin, begin + static_cast<std::ptrdiff_t>(count) * kBlockSize,
                           [](uint8_t byte) { return byte == 0xFF; });
    case 'w':
        for (uint32_t i = 0; i < kBlockSize; ++i) {
            begin[i] &= data[i];
        }
        if (m_corruptedBlocks.contains(firstBlock)) {
            begin[0] ^= 0x01;
        }
        m_unverified[firstBlock] = true;
        m_application = Application::Rewritten;
        return true;
    default: {  // 'v'
        const bool same = std::equal(data.begin(), data.end(), begin);
        if (same) {
            m_unverified[firstBlock] = false;
        }
        return same;
    }
    }
}

bool SimBootLoader::busy() {
    if (m_busyLeft > 0 && platform::clock().now() - m_commandTakenAt >= kCommandRunsAtMost) {
        m_busyLeft = 0;
    }
    return m_stayBusy || m_busyLatched || m_busyLeft > 0;
}

uint8_t SimBootLoader::readBusy() {
    Lock lock(m_mutex);
    if (!busy()) {
        return 0;
    }
    if (m_busyLeft > 0) {
        --m_busyLeft;
    }
    return kBusyValue;
}

std::vector<uint8_t> SimBootLoader::flash(uint32_t address, uint32_t length) const {
    Lock lock(m_mutex);
    if (address < kApplicationStart || address - kApplicationStart > kApplicationSize ||
        length > kApplicationSize - (address - kApplicationStart)) {
        return {};
    }
    const auto begin = m_flash.begin() + (address - kApplicationStart);
    return std::vector<uint8_t>(begin, begin + length);
}

bool SimBootLoader::allVerified() const {
    return std::none_of(m_unverified.begin(), m_unverified.end(), [](bool unverified) { return unverified; });
}

bool SimBootLoader::applicationBootable() const {
    Lock lock(m_mutex);
    return m_application == Application::Original || allVerified();
}

bool SimBootLoader::updateCompleted() const {
    Lock lock(m_mutex);
    return m_application == Application::Rewritten && allVerified();
}

std::optional<McuFirmwareVersion> SimBootLoader::rewrittenVersion() const {
    Lock lock(m_mutex);
    if (m_application == Application::Original) {
        return std::nullopt;
    }
    McuFirmwareVersion version;
    version.deviceType = m_flash[kDeviceTypeAt];
    version.version = m_flash[kVersionByteAt];
    std::copy_n(m_flash.begin() + kCodecAndBuildAt, version.codecAndBuild.size(), version.codecAndBuild.begin());
    return version;
}

void SimBootLoader::setBusyPolls(uint32_t polls) {
    Lock lock(m_mutex);
    m_config.busyPolls = polls;
}

void SimBootLoader::setFailureMode(BootLoaderFailure failure) {
    Lock lock(m_mutex);
    m_config.failure = failure;
}

void SimBootLoader::failOperation(char operation) {
    Lock lock(m_mutex);
    m_failedOperations.insert(operation);
}

void SimBootLoader::failBlock(char operation, uint32_t block) {
    Lock lock(m_mutex);
    m_failedBlocks.insert({operation, block});
}

void SimBootLoader::corruptBlockWrite(uint32_t block) {
    Lock lock(m_mutex);
    m_corruptedBlocks.insert(block);
}

void SimBootLoader::setStayBusy(bool stay) {
    Lock lock(m_mutex);
    m_stayBusy = stay;
}

void SimBootLoader::clearFaults() {
    Lock lock(m_mutex);
    m_failedOperations.clear();
    m_failedBlocks.clear();
    m_corruptedBlocks.clear();
    m_stayBusy = false;
    m_busyLatched = false;
}

std::vector<SimBootLoader::Command> SimBootLoader::commands() const {
    Lock lock(m_mutex);
    return m_commands;
}

void SimBootLoader::clearCommands() {
    Lock lock(m_mutex);
    m_commands.clear();
}

} // namespace telvoran::sim

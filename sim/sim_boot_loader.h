#pragma once
// The boot loader of the simulated microcontroller: its own flash for the
// application (from microcontroller address 0x1000, 114688 bytes in blocks
// of 128) and the commands the host writes to register 0xE2, each followed
// by a busy flag on 0xE1 for a few polls.
//
// A command (the bytes after the register number) is the operation letter,
// a reserved zero, the address (big-endian u32) and the block count
// (big-endian u16); a block write or verify carries 128 data bytes more.
//   'e' erases `count` blocks from `address` (every byte 0xFF);
//   'b' checks that those blocks are blank;
//   'w' programs one block: flash bits only go from 1 to 0, so a block
//       written twice without an erase holds the AND of both;
//   'v' compares one block with the data.
// A malformed command is not acknowledged, nor is one written while the
// busy flag is still up (the host must poll 0xE1 until it reads 0; a
// command nobody polls ends a second after it was taken, by the library's
// clock). A
// command whose operation fails (a block not blank, a verify that differs,
// an injected fault) is not acknowledged either, or, in the latched-busy
// mode, acknowledged with the busy flag left set until the faults are
// cleared.
//
// Thread-safe.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "sim/sim_firmware_version.h"

namespace telvoran::sim {

enum class BootLoaderFailure {
    Nak,        // the command's write is not acknowledged
    LatchBusy,  // the write is taken; 0xE1 stays non-zero until the faults are cleared
};

struct BootLoaderConfig {
    // Reads of 0xE1 that show busy after each command taken.
    uint32_t busyPolls = 1;
    BootLoaderFailure failure = BootLoaderFailure::Nak;
    // Keep the commands taken (off for cards that run as long as a program).
    bool recording = true;
};

class SimBootLoader {
public:
    static constexpr uint32_t kApplicationStart = 0x1000;
    static constexpr uint32_t kApplicationSize = 114688;
    static constexpr uint32_t kBlockSize = 128;
    static constexpr uint32_t kBlockCount = kApplicationSize / kBlockSize;

    // One command as it reached the boot loader.
    struct Command {
        char operation = 0;
        uint32_t address = 0;
        uint16_t count = 0;
        bool succeeded = false;
    };

    explicit SimBootLoader(const BootLoaderConfig& config = {});

    // --- the registers ---
    // A command written to 0xE2, without the register number; false when
    // it is not acknowledged.
    bool takeCommand(std::span<const uint8_t> command);
    // One read of 0xE1: non-zero while a command executes.
    uint8_t readBusy();

    // --- the application area ---
    // `length` bytes from microcontroller address `address`, within the area.
    std::vector<uint8_t> flash(uint32_t address, uint32_t length) const;
    // Whether an application can start: the one the card shipped with, never
    // erased, or one written and verified block by block over everything the
    // last erase cleared.
    bool applicationBootable() const;
    // Whether the area was erased, written and wholly verified since.
    bool updateCompleted() const;
    // The version registers of the application in the area: 0xA0 from image
    // byte 0x801, 0xA1 from 0x800, 0xA2 from 0x808 to 0x80B. Nothing while
    // the card's original application is in place (it keeps the version it
    // was built with).
    std::optional<McuFirmwareVersion> rewrittenVersion() const;

    // --- settings and faults ---
    void setBusyPolls(uint32_t polls);
    void setFailureMode(BootLoaderFailure failure);
    // Every command of `operation` ('e', 'b', 'w' or 'v') fails.
    void failOperation(char operation);
    // The write ('w') or verify ('v') of block `block` fails.
    void failBlock(char operation, uint32_t block);
    // Block `block` is programmed with one bit wrong, so its verify differs.
    void corruptBlockWrite(uint32_t block);
    // 0xE1 never reads 0 while set.
    void setStayBusy(bool stay);
    void clearFaults();

    // --- records ---
    std::vector<Command> commands() const;
    void clearCommands();

private:
    enum class Application { Original, Rewritten };

    bool execute(char operation, uint32_t address, uint16_t count, std::span<const uint8_t> data);
    bool injectedFailure(char operation, uint32_t firstBlock) const;
    bool allVerified() const;
    // A command still runs; the lock is held.
    bool busy();
    static std::optional<uint32_t> blockOf(uint32_t address);

    mutable std::mutex m_mutex;
    BootLoaderConfig m_config;
    std::vector<uint8_t> m_flash;
    Application m_application = Application::Original;
    // Blocks erased or written since their last successful verify.
    std::vector<bool> m_unverified;
    uint32_t m_busyLeft = 0;
    std::chrono::steady_clock::time_point m_commandTakenAt{};
    bool m_busyLatched = false;
    bool m_stayBusy = false;
    std::set<char> m_failedOperations;
    std::set<std::pair<char, uint32_t>> m_failedBlocks;
    std::set<uint32_t> m_corruptedBlocks;
    std::vector<Command> m_commands;
};

} // namespace telvoran::sim

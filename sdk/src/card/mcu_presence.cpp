// Whether the card's microcontroller answers: up to three register probes.
#include <array>
#include <chrono>
#include <string>

#include "card/mcu_bridge_frame.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;

struct Probe {
    uint8_t reg;
    std::chrono::milliseconds pauseBefore;
    const char* name;
};

constexpr std::array<Probe, 3> kProbes{{
    {0xA0, 0ms, "0xA0"},
    {0xA1, 10ms, "0xA1"},
    {0xFD, 50ms, "0xFD"},
}};

// Clears a flag on every way out, a thrown one included.
class FlagUp {
public:
    explicit FlagUp(uint8_t& flag) : m_flag(flag) { m_flag = 1; }
    ~FlagUp() { m_flag = 0; }
    FlagUp(const FlagUp&) = delete;
    FlagUp& operator=(const FlagUp&) = delete;

private:
    uint8_t& m_flag;
};

} // namespace

bool VideoConsoleCoreImp::Check_MCU() {
    // One buffer for all probes: each probe only replaces the register number.
    std::array<uint8_t, 256> buffer{};
    std::string outcome = "[Check_MCU] ";
    bool present = false;
    for (const Probe& probe : kProbes) {
        if (probe.pauseBefore.count() != 0) {
            telvoran::platform::clock().sleepFor(probe.pauseBefore);
            outcome += ", ";
        }
        buffer[0] = probe.reg;
        // The exchange's own result is not needed: a card that answered
        // replaced the register number with its leading 0.
        AccessIicData(kIicModeRead, kMcuI2cAddress, 1, buffer.data(), 1);
        present = buffer[0] == 0 && buffer[1] < 0xFF;
        outcome += probe.name;
        outcome += present ? ":true" : ":false";
        if (present) {
            break;
        }
    }
    if (m_reportMcuCheck == 1) {
        reportDeviceState({.info = outcome});
    }
    return present;
}

bool VideoConsoleCoreImp::Check_Is_MCU_OnBoard() {
    if (!guardInitialized() || !guardSelected()) {
        return false;
    }
    FlagUp reporting(m_reportMcuCheck);
    return Check_MCU();
}

} // namespace VideoConsoleCore

// Light effects driven straight on the light controller behind the
// microcontroller's I2C bridge: a colour preview and a light mode.
#include <array>
#include <chrono>
#include <mutex>

#include "card/mcu_bridge_frame.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;
using telvoran::platform::clock;

constexpr uint8_t kLightControllerBus = 2;
constexpr uint8_t kLightControllerAddress = 0xCE;
constexpr uint8_t kOneByteAddress = 1;
constexpr uint8_t kCommandRegister = 0;
constexpr uint8_t kModeRegister = 1;
constexpr uint8_t kDataRegister = 3;
constexpr size_t kColorLedCount = 5;

constexpr uint32_t kLightAccessBegin = 0x80000000;
constexpr uint32_t kLightAccessEnd = 0x80000001;

// The bridge status: ten 5 ms pauses after busy reads, the eleventh busy
// read gives up. Failed reads are repeated at once, but a card that has
// gone must not hold the caller: they end the wait after a few tries or
// once about a second has passed.
constexpr int kBusyStatusPauses = 10;
constexpr auto kBusyStatusPause = 5ms;
constexpr int kFailedStatusReads = 10;
constexpr auto kReadyWaitLimit = 1s;
// Readiness polls in one wait; each busy one lasts about 50 ms.
constexpr int kReadyPolls = 20;

constexpr auto kModeWritePause = 50ms;

struct RegisterWrite {
    uint8_t reg;
    std::span<const uint8_t> data;
};

} // namespace

bool VideoConsoleCoreImp::Write_Light_Chip_Reg(uint8_t addressLength, uint8_t reg, uint8_t count,
                                               const uint8_t* data) {
    if (data == nullptr || controlsBlockedByUpdate()) {
        return false;
    }
    return mcuBridgeWrite(kLightControllerBus, kLightControllerAddress, reg, addressLength,
                          std::span(data, count));
}

bool VideoConsoleCoreImp::Write_Light_Register(uint8_t addressLength, uint8_t reg, uint8_t count,
                                               const uint8_t* data) {
    return Write_Light_Chip_Reg(addressLength, reg, count, data);
}

bool VideoConsoleCoreImp::Poll_MCU_I2C_Status() {
    if (controlsBlockedByUpdate()) {
        return false;
    }
    std::lock_guard lock(m_deviceLock);
    const auto deadline = clock().now() + kReadyWaitLimit;
    int busyReads = 0;
    int failedReads = 0;
    while (true) {
        uint8_t status = 0;
        if (!mcuReadBytes(kMcuBridgeStatusRegister, std::span(&status, 1))) {
            if (++failedReads >= kFailedStatusReads || clock().now() >= deadline) {
                return false;
            }
            continue;
        }
        if (status == 0) {
            return true;
        }
        if (++busyReads > kBusyStatusPauses) {
            return false;
        }
        clock().sleepFor(kBusyStatusPause);
    }
}

bool VideoConsoleCoreImp::Wait_MCU_I2C_Ready() { return Poll_MCU_I2C_Status(); }

bool VideoConsoleCoreImp::Begin_Light_Access() {
    if (controlsBlockedByUpdate()) {
        return false;
    }
    uint32_t word = kLightAccessBegin;
    return memoryWordAccess(kMemoryWordWrite, kBridgeFlagWordAddress, &word);
}

bool VideoConsoleCoreImp::End_Light_Access() {
    if (controlsBlockedByUpdate()) {
        return false;
    }
    uint32_t word = kLightAccessEnd;
    return memoryWordAccess(kMemoryWordWrite, kBridgeFlagWordAddress, &word);
}

bool VideoConsoleCoreImp::Write_Light_Colors(std::span<const uint8_t, 16> block) {
    if (controlsBlockedByUpdate()) {
        return false;
    }
    // The controller pairs each command with the data write after it, so
    // nothing else may reach the card in between.
    std::lock_guard lock(m_deviceLock);
    const auto deadline = clock().now() + kReadyWaitLimit;
    bool ready = false;
    for (int poll = 0; poll < kReadyPolls && !ready && clock().now() < deadline; ++poll) {
        ready = Wait_MCU_I2C_Ready();
    }
    if (!ready || !Begin_Light_Access()) {
        return false;
    }
    const std::array<uint8_t, 2> setColors{0x81, 0x60};
    const std::array<uint8_t, 2> setEffect{0x80, 0x21};
    const std::array<uint8_t, 2> apply{0x80, 0x2F};
    const std::array<uint8_t, 2> once{1, 1};
    const std::array<RegisterWrite, 6> sequence{{
        {kCommandRegister, setColors},
        {kDataRegister, block},
        {kCommandRegister, setEffect},
        {kDataRegister, once},
        {kCommandRegister, apply},
        {kDataRegister, once},
    }};
    for (const RegisterWrite& write : sequence) {
        if (!Write_Light_Register(kOneByteAddress, write.reg, static_cast<uint8_t>(write.data.size()),
                                  write.data.data())) {
            // The bridge goes back to its own use of the controller whatever
            // happened.
            End_Light_Access();
            return false;
        }
    }
    return End_Light_Access();
}

void VideoConsoleCoreImp::Preview_Light_Color(const std::array<uint8_t, 3>& color) {
    std::array<uint8_t, 1 + 3 * kColorLedCount> block{static_cast<uint8_t>(3 * kColorLedCount)};
    for (size_t led = 0; led < kColorLedCount; ++led) {
        std::copy(color.begin(), color.end(), block.begin() + static_cast<std::ptrdiff_t>(1 + 3 * led));
    }
    Write_Light_Colors(block);
}

void VideoConsoleCoreImp::Apply_Light_Mode(uint8_t mode) {
    if (controlsBlockedByUpdate()) {
        return;
    }
    const std::array<uint8_t, 2> setEffect{0x80, 0x21};
    const std::array<uint8_t, 1> modeByte{mode};
    const std::array<uint8_t, 2> apply{0x80, 0x2F};
    const std::array<uint8_t, 1> one{1};
    const std::array<RegisterWrite, 4> sequence{{
        {kCommandRegister, setEffect},
        {kModeRegister, modeByte},
        {kCommandRegister, apply},
        {kModeRegister, one},
    }};
    std::lock_guard lock(m_deviceLock);
    for (size_t step = 0; step < sequence.size(); ++step) {
        const RegisterWrite& write = sequence[step];
        if (!Write_Light_Register(kOneByteAddress, write.reg, static_cast<uint8_t>(write.data.size()),
                                  write.data.data())) {
            return;
        }
        if (step + 1 < sequence.size()) {
            clock().sleepFor(kModeWritePause);
        }
    }
}

} // namespace VideoConsoleCore

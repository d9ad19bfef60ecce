// Transfers on the chips behind the microcontroller, through its I2C
// bridge: a frame to 0xCD, a wait on the status 0xCF, the data from 0xCE.
#include <algorithm>
#include <array>
#include <chrono>

#include "card/mcu_bridge_frame.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
using namespace std::chrono_literals;

constexpr int kStatusReads = 10;
constexpr auto kStatusPause = 100ms;
} // namespace

bool VideoConsoleCoreImp::MCU_I2C_Bridge_Read(uint8_t bus, uint8_t device, uint32_t registerAddress,
                                              uint8_t addressLength, uint8_t* out, uint8_t count) {
    auto frame = mcuBridgeReadFrame(bus, device, registerAddress, addressLength, count);
    if (!frame || out == nullptr) {
        return false;
    }
    std::lock_guard lock(m_deviceLock);
    // The data comes back in one answer report after its leading byte; a
    // count it cannot carry is refused before the bridge is started.
    if (count + 1u > hidReportLength(kHidInput, 2)) {
        return false;
    }
    if (!AccessIicData(kIicModeWrite, kMcuI2cAddress, static_cast<uint8_t>(frame->size()), frame->data(), 0)) {
        return false;
    }
    if (pollMcuBridgeStatus() != McuBridgeStatus::Idle) {
        return false;
    }
    std::array<uint8_t, 255> data{};
    if (!mcuReadBytes(kMcuBridgeDataRegister, std::span(data).first(count))) {
        return false;
    }
    std::copy_n(data.begin(), count, out);
    return true;
}

bool VideoConsoleCoreImp::mcuBridgeWrite(uint8_t bus, uint8_t device, uint32_t registerAddress,
                                         uint8_t addressLength, std::span<const uint8_t> data) {
    auto frame = mcuBridgeWriteFrame(bus, device, registerAddress, addressLength, data);
    if (!frame) {
        return false;
    }
    return AccessIicData(kIicModeWrite, kMcuI2cAddress, static_cast<uint8_t>(frame->size()), frame->data(), 0);
}

McuBridgeStatus VideoConsoleCoreImp::pollMcuBridgeStatus() {
    std::lock_guard lock(m_deviceLock);
    for (int read = 1; read <= kStatusReads; ++read) {
        uint8_t status = 0;
        if (!mcuReadBytes(kMcuBridgeStatusRegister, std::span(&status, 1))) {
            return McuBridgeStatus::ReadFailed;
        }
        if (status == 0) {
            return McuBridgeStatus::Idle;
        }
        if (read < kStatusReads) {
            telvoran::platform::clock().sleepFor(kStatusPause);
        }
    }
    return McuBridgeStatus::Busy;
}

} // namespace VideoConsoleCore

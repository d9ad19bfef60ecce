// The HDCP enable flag: a microcontroller register on cards that have one,
// byte 3 of the bridge flash's customer area 1 (with the bridge's flag word)
// on cards without.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/video_console_core.h"
#include "flash/burst_modes.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;
using telvoran::platform::clock;

constexpr uint8_t kModeSet = 0;
constexpr uint8_t kModeGet = 1;

constexpr uint8_t kHdcpEnableRegister = 0x0E;
constexpr uint8_t kHdcpAccessRegister = 0x0F;

constexpr uint8_t kCustomerAreaWindowMode = 3;
constexpr uint32_t CUSTOMER_AREA_1 = 0x510000;
constexpr uint32_t kCustomerAreaLength = 0x10000;
constexpr size_t kHdcpFlagByte = 3;

constexpr uint32_t kBridgeFlagWordAddress = 0x3FF0000;
constexpr uint32_t kHdcpFlagOn = 0xF9000001;
constexpr uint32_t kHdcpFlagOff = 0xF9000000;

static_assert(sizeof(VideoConsoleCoreImp::m_flashAreaBuffer) == kCustomerAreaLength);

// The microcontroller's flag register is opened by a write of 1 to its
// neighbour 100 ms before each access; true only when both went through.
template <typename Access>
bool withHdcpRegisterOpen(VideoConsoleCoreImp& core, Access&& access) {
    std::lock_guard lock(core.m_deviceLock);
    const bool opened = core.mcuRegWrite(kHdcpAccessRegister, 1);
    clock().sleepFor(100ms);
    const bool done = access();
    return opened && done;
}

} // namespace

bool VideoConsoleCoreImp::HDCP_Enable(uint8_t mode, uint8_t* value) {
    if (!guardInitialized() || !guardSelected() ||
        !guardNotUpdating("Cannot get and set HDCP_enable when you update the firmware!\n")) {
        return false;
    }
    if (value == nullptr) {
        return false;
    }
    switch (mode) {
    case kModeGet: return Get_HDCP_Enable_Reg(value);
    case kModeSet: return Set_HDCP_Enable_Reg(*value);
    default: return false;
    }
}

bool VideoConsoleCoreImp::Set_HDCP_Enable_Reg(uint8_t value) {
    if (Check_MCU()) {
        return withHdcpRegisterOpen(*this, [&] { return mcuRegWrite(kHdcpEnableRegister, value); });
    }
    const bool written = Write_Customer_Area_1(value);
    clock().sleepFor(100ms);
    return written;
}

bool VideoConsoleCoreImp::Get_HDCP_Enable_Reg(uint8_t* value) {
    if (value == nullptr) {
        return false;
    }
    if (Check_MCU()) {
        return withHdcpRegisterOpen(*this, [&] { return mcuRegRead(kHdcpEnableRegister, value); });
    }
    return Read_Customer_Area_1(value);
}

bool VideoConsoleCoreImp::Read_Customer_Area_1(uint8_t* value) {
    if (value == nullptr) {
        return false;
    }
    m_flashAreaBuffer.fill(0);
    clock().sleepFor(40ms);
    bool read = false;
    {
        // The whole area, so that a write-back keeps what the card holds
        // beside the flag.
        std::lock_guard lock(m_deviceLock);
        uint32_t done = 0;
        read = flashAccess(AP_FLASH_BURST_LATER, kCustomerAreaWindowMode, CUSTOMER_AREA_1, kCustomerAreaLength,
                           nullptr) &&
               burstFlashAccess(kBurstReadToMemory, kCustomerAreaLength, m_flashAreaBuffer, 0, &done) == 0;
    }
    if (!read) {
        m_flashAreaBuffer.fill(0);
    }
    *value = m_flashAreaBuffer[kHdcpFlagByte] != 0 ? 1 : 0;
    return read;
}

bool VideoConsoleCoreImp::Write_Customer_Area_1(uint8_t value) {
    // A write-back of an area that could not be read would wipe it.
    uint8_t current = 0;
    if (!Read_Customer_Area_1(&current)) {
        return false;
    }
    uint32_t flagWord = value != 0 ? kHdcpFlagOn : kHdcpFlagOff;
    const bool flagged = memoryWordAccess(kMemoryWordWrite, kBridgeFlagWordAddress, &flagWord);
    clock().sleepFor(100ms);
    m_flashAreaBuffer[kHdcpFlagByte] = value;
    if (!flashAccess(AP_FLASH_BURST_LATER, kCustomerAreaWindowMode, CUSTOMER_AREA_1, kCustomerAreaLength, nullptr)) {
        return false;
    }
    // The burst reports its progress to the caller's callback, so the
    // device lock is not held across it.
    uint32_t done = 0;
    const bool written = burstFlashAccess(kBurstWrite, kCustomerAreaLength, m_flashAreaBuffer, 0, &done) == 0;
    return flagged && written;
}

} // namespace VideoConsoleCore

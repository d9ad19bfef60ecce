// The HDCP enable flag: a microcontroller register on cards that have one,
// byte 3 of the bridge flash's customer area 1 (with the bridge's flag word)
// on cards without.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "controls/control_modes.h"
#include "core/flash_call_scope.h"
#include "core/video_console_core.h"
#include "flash/burst_modes.h"
#include "flash/flash_place.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;
using telvoran::platform::clock;

constexpr uint8_t kHdcpEnableRegister = 0x0E;
constexpr uint8_t kHdcpAccessRegister = 0x0F;

constexpr uint8_t kCustomerAreaWindowMode = 3;
constexpr uint32_t CUSTOMER_AREA_1 = 0x510000;
constexpr uint32_t kCustomerAreaLength = 0x10000;
constexpr size_t kHdcpFlagByte = 3;

constexpr uint32_t kHdcpFlagOn = 0xF9000001;
constexpr uint32_t kHdcpFlagOff = 0xF9000000;

using CustomerArea = std::array<uint8_t, kCustomerAreaLength>;
static_assert(sizeof(VideoConsoleCoreImp::m_flashAreaBuffer) == kCustomerAreaLength);

bool openCustomerArea(VideoConsoleCoreImp& core) {
    return core.flashAccess(AP_FLASH_BURST_LATER, kCustomerAreaWindowMode, CUSTOMER_AREA_1, kCustomerAreaLength,
                            nullptr);
}

// A read into memory reports nothing, so the device is held across it.
bool readCustomerArea(VideoConsoleCoreImp& core, std::span<uint8_t> area) {
    std::lock_guard lock(core.m_deviceLock);
    uint32_t done = 0;
    return openCustomerArea(core) &&
           core.burstFlashAccess(kBurstReadToMemory, kCustomerAreaLength, area, 0, &done) == 0;
}

bool writeCustomerAreaQuietly(VideoConsoleCoreImp& core, std::span<uint8_t> area) {
    std::lock_guard lock(core.m_deviceLock);
    uint32_t done = 0;
    return openCustomerArea(core) && core.burstFlashWriteQuietly(kCustomerAreaLength, area, &done) == 0;
}

FlashPlace customerAreaPlace(VideoConsoleCoreImp& core) {
    return {"Customer area 1", [&core](std::span<uint8_t> area) { return readCustomerArea(core, area); },
            [&core](std::span<uint8_t> area) { return writeCustomerAreaQuietly(core, area); }};
}

// The bridge's flag word, as a place that a failed set puts back.
FlashPlace flagWordPlace(VideoConsoleCoreImp& core) {
    constexpr size_t kWordBytes = sizeof(uint32_t);
    return {"The bridge's HDCP flag word",
            [&core](std::span<uint8_t> bytes) {
                uint32_t word = 0;
                if (bytes.size() != kWordBytes ||
                    !core.memoryWordAccess(kMemoryWordRead, kBridgeFlagWordAddress, &word)) {
                    return false;
                }
                std::memcpy(bytes.data(), &word, kWordBytes);
                return true;
            },
            [&core](std::span<uint8_t> bytes) {
                uint32_t word = 0;
                if (bytes.size() != kWordBytes) {
                    return false;
                }
                std::memcpy(&word, bytes.data(), kWordBytes);
                return core.memoryWordAccess(kMemoryWordWrite, kBridgeFlagWordAddress, &word);
            }};
}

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
        !guardNotUpdating("Cannot get and set HDCP_enable when you update the firmware!\n") ||
        !guardNoFlashCallHere()) {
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
    // The whole area, so that a write-back keeps what the card holds
    // beside the flag.
    const bool read = readCustomerArea(*this, m_flashAreaBuffer);
    if (!read) {
        m_flashAreaBuffer.fill(0);
    }
    *value = m_flashAreaBuffer[kHdcpFlagByte] != 0 ? 1 : 0;
    return read;
}

bool VideoConsoleCoreImp::Write_Customer_Area_1(uint8_t value) {
    // The area is written back whole from what is read here, so a write-back
    // of an area that could not be read, or read wrong, would change it.
    m_flashAreaBuffer.fill(0);
    clock().sleepFor(40ms);
    const FlashCallScope flashCall(*this);
    const FlashPlace place = customerAreaPlace(*this);
    if (readPlaceTwice(*this, place, m_flashAreaBuffer) != PlaceRead::Agreed) {
        m_flashAreaBuffer.fill(0);
        return false;
    }
    // What the card holds now, put back when the set fails: the area
    // (byte 3 aside, it carries the card's own data) and the flag word.
    const auto before = std::make_unique<CustomerArea>(m_flashAreaBuffer);
    const FlashPlace flagPlace = flagWordPlace(*this);
    std::array<uint8_t, sizeof(uint32_t)> flagBefore{};
    if (readPlaceTwice(*this, flagPlace, flagBefore) != PlaceRead::Agreed) {
        return false;
    }
    uint32_t flagWord = value != 0 ? kHdcpFlagOn : kHdcpFlagOff;
    const bool flagged = memoryWordAccess(kMemoryWordWrite, kBridgeFlagWordAddress, &flagWord);
    clock().sleepFor(100ms);
    m_flashAreaBuffer[kHdcpFlagByte] = value;
    // The burst reports its progress to the caller's callback, so the
    // device lock is not held across it.
    uint32_t done = 0;
    const bool written = openCustomerArea(*this) &&
                         burstFlashAccess(kBurstWrite, kCustomerAreaLength, m_flashAreaBuffer, 0, &done) == 0 &&
                         placeReadsBackAs(*this, place, m_flashAreaBuffer) == PlaceRead::Agreed;
    if (flagged && written) {
        return true;
    }
    restorePlace(*this, place, *before);
    restorePlace(*this, flagPlace, flagBefore);
    m_flashAreaBuffer = *before;
    return false;
}

} // namespace VideoConsoleCore

// The bridge flash update thread: the main write (the whole image or the
// Firmware Area between two changes of the boot-loader configuration byte)
// verified, then the Private and Customized Areas written and verified, then
// the result lights and the result record.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/flash_call_scope.h"
#include "core/video_console_core.h"
#include "flash/burst_modes.h"
#include "flash/firmware_file.h"
#include "flash/flash_place.h"
#include "update/boot_config_sector.h"
#include "update/descriptor_slot.h"
#include "update/guarded_step.h"
#include "update/usb_flash_plan.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;
using telvoran::platform::clock;

constexpr std::string_view kUsbPassedText = "The USB firmware has been updated, please re-plug the device.";
constexpr std::string_view kUsbFailedText = "The diagnostic of USB is failed.";

std::span<uint8_t> loadedBridgeImage() {
    return std::span(g_FileString.data(), std::min<size_t>(g_dwRead, g_FileString.size()));
}

bool openWindow(VideoConsoleCoreImp& core, uint8_t mode, uint32_t address, uint32_t length) {
    if (core.flashAccess(AP_FLASH_BURST_LATER, mode, address, length, nullptr)) {
        return true;
    }
    core.debugOut(fmt::format("Unknown error: Couldn't execute AP_FLASH_BURST_LATER--case {}\n", mode));
    return false;
}

// The data bytes one flash report carries.
uint32_t reportDataLength(VideoConsoleCoreImp& core) {
    std::lock_guard lock(core.m_deviceLock);
    const size_t length = core.m_flashDataBuffer.size();
    return length > kFlashDataAt ? static_cast<uint32_t>(length - kFlashDataAt) : 0;
}

// Writes data[address, address + length) through a window of `mode`; a
// transfer that stopped short fails. `doneText` takes the byte count.
// `reachedEnd` is where the flash the write may have changed ends: the
// report that failed counts, as the card may have taken it.
bool writeRange(VideoConsoleCoreImp& core, uint8_t mode, uint32_t address, uint32_t length,
                std::span<uint8_t> data, std::string_view doneText, uint32_t& reachedEnd) {
    reachedEnd = address;
    // Taken before the transfer: a card that goes away takes its report
    // length with it.
    const uint32_t reportData = reportDataLength(core);
    if (!openWindow(core, mode, address, length)) {
        return false;
    }
    uint32_t done = 0;
    const bool stopped = core.burstFlashAccess(kBurstWrite, length, data, address, &done) != 0;
    const uint64_t reached = uint64_t{done} + (stopped ? reportData : 0);
    reachedEnd = address + static_cast<uint32_t>(std::min<uint64_t>(length, reached));
    if (stopped) {
        core.emitBoth(fmt::format("FlashWrite -- Transfer stopped after 0x{:x} of 0x{:x} bytes", done, length));
        return false;
    }
    core.debugOut(fmt::format(fmt::runtime(doneText), done));
    return true;
}

// Reads the range back through the same window and compares it with the
// data written.
bool verifyRange(VideoConsoleCoreImp& core, uint8_t mode, uint32_t address, uint32_t length,
                 std::span<uint8_t> data) {
    if (!openWindow(core, mode, address, length)) {
        return false;
    }
    if (core.burstFlashAccess(kBurstVerify, length, data, address, nullptr) != 0) {
        core.debugOut("FlashWrite -- Compare failed");
        core.fileLog("FlashWrite -- Compare failed");
        return false;
    }
    return true;
}

// The bytes of the whole image's last sector past its end, read through a
// window of the whole-image mode; nothing writes them back but the image's
// own write. A whole image starts at flash address 0, so its offsets are
// flash addresses.
FlashPlace keptTailPlace(VideoConsoleCoreImp& core, const UsbFlashPlan& plan) {
    return {"The last sector past the image's end",
            [&core, &plan](std::span<uint8_t> bytes) {
                // A read into memory reports nothing, so the device is held
                // across it.
                std::lock_guard lock(core.m_deviceLock);
                return openWindow(core, kWholeImageWindowMode, plan.mainLength, plan.keptTailLength) &&
                       core.burstFlashAccess(kBurstReadToMemory, plan.keptTailLength, bytes, 0, nullptr) == 0;
            },
            {}};
}

// The whole image followed by the rest of its last sector as the card holds
// it; false, nothing written, when that rest could not be read surely.
bool imageWithKeptTail(VideoConsoleCoreImp& core, const UsbFlashPlan& plan, std::vector<uint8_t>& bytes) {
    const std::span<uint8_t> image = loadedBridgeImage();
    bytes.assign(image.begin(), image.end());
    bytes.resize(image.size() + plan.keptTailLength);
    const PlaceRead read =
        readPlaceTwice(core, keptTailPlace(core, plan), std::span(bytes).subspan(plan.mainLength));
    if (read == PlaceRead::Failed) {
        core.emitBoth("The last sector past the image's end could not be read; nothing is written.");
    }
    return read == PlaceRead::Agreed;
}

// After a failed whole-image write that reached its last sector: the bytes
// past the image's end go back. The bridge erases the sector whole, so the
// sector is written whole, the image's own bytes before them.
void restoreKeptTail(VideoConsoleCoreImp& core, const UsbFlashPlan& plan, std::span<const uint8_t> withTail) {
    FlashPlace place = keptTailPlace(core, plan);
    place.write = [&core, &plan, withTail](std::span<uint8_t> tail) {
        std::vector<uint8_t> sector(withTail.begin() + plan.keptSectorAddress, withTail.begin() + plan.mainLength);
        sector.insert(sector.end(), tail.begin(), tail.end());
        const auto length = static_cast<uint32_t>(sector.size());
        std::lock_guard lock(core.m_deviceLock);
        return openWindow(core, kWholeImageWindowMode, plan.keptSectorAddress, length) &&
               core.burstFlashWriteQuietly(length, sector, nullptr) == 0;
    };
    restorePlace(core, place, withTail.subspan(plan.mainLength));
}

bool writeMainRange(VideoConsoleCoreImp& core, const UsbFlashPlan& plan) {
    core.m_flashAccessCase = plan.mainMode;
    std::span<uint8_t> data = loadedBridgeImage();
    std::vector<uint8_t> withTail;
    if (plan.keptTailLength != 0) {
        if (!imageWithKeptTail(core, plan, withTail)) {
            return false;
        }
        data = withTail;
    }
    const uint32_t length = plan.mainLength + plan.keptTailLength;
    if (plan.firmwareArea) {
        const uint32_t headerLength = plan.headerLen + plan.bootSize;
        core.debugOut(fmt::format("FlashWrite -- Header_len - 0x{:x}\n", plan.headerLen));
        core.debugOut(fmt::format("FlashWrite -- Boot_Size - 0x{:x}\n", plan.bootSize));
        core.debugOut(fmt::format("FlashWrite -- compressed Diagnostic  length_0 - 0x{:x}\n", headerLength));
        core.debugOut(fmt::format("FlashWrite -- compressed Diagnostic  length_1 - 0x{:x}\n", plan.mainLength));
        // Until the new firmware is verified the card boots the original.
        if (!writeBootConfigByte(core, kBootOriginalFirmware, true)) {
            return false;
        }
    }
    uint32_t reachedEnd = plan.mainAddress;
    if (!writeRange(core, plan.mainMode, plan.mainAddress, length, data,
                    "FlashWrite -- Transfer {} bytes to Firmware\n", reachedEnd) ||
        !verifyRange(core, plan.mainMode, plan.mainAddress, length, data)) {
        if (plan.keptTailLength != 0 && reachedEnd > plan.keptSectorAddress) {
            restoreKeptTail(core, plan, withTail);
        }
        return false;
    }
    if (plan.firmwareArea && !writeBootConfigByte(core, kBootLatestFirmware, false)) {
        return false;
    }
    core.emitBoth("FlashWrite -- Compare data OK.");
    return true;
}

// The card's descriptor slot. An update that rewrites the Customized Area
// writes the slot back from this read, so there it is read twice, and a
// failed or unsure read ends the update before anything is written.
bool readCardDescriptor(VideoConsoleCoreImp& core, const UsbFlashPlan& plan, std::optional<DescriptorSlot>& slot) {
    if (!plan.writeCustomized) {
        slot = readCardDescriptorSlot(core);
        return true;
    }
    DescriptorSlot read{};
    const PlaceRead result = readCardDescriptorSlotTwice(core, read);
    if (result == PlaceRead::Failed) {
        core.emitBoth("The card's string descriptor could not be read; nothing is written.");
    }
    if (result != PlaceRead::Agreed) {
        return false;
    }
    slot = read;
    return true;
}

// The card keeps its own string descriptor when the Customized Area is
// rewritten, but only a descriptor it really holds: a slot that holds no
// string descriptor leaves the image's own. The slot kept, if any.
std::optional<DescriptorSlot> keepCardDescriptor(VideoConsoleCoreImp& core, const UsbFlashPlan& plan,
                                                 const std::optional<DescriptorSlot>& cardSlot) {
    if (!plan.writeCustomized || !cardSlot) {
        return std::nullopt;
    }
    const std::span<uint8_t> image = loadedBridgeImage();
    if (image.size() < kDescriptorSlotAddress + kDescriptorSlotLength) {
        return std::nullopt;  // the plan writes no Customized Area from such an image
    }
    if (!isStringDescriptor(*cardSlot)) {
        core.emitBoth("The card's descriptor slot holds no string descriptor; the image's own is written.");
        return std::nullopt;
    }
    // The whole slot: a descriptor shorter than 16 characters stays as
    // short as the card has it.
    std::copy(cardSlot->begin(), cardSlot->end(), image.begin() + kDescriptorSlotAddress);
    return cardSlot;
}

// A failed area write that reached the sector holding the card's kept
// descriptor puts the descriptor back: a later update reads it as the
// card's own.
bool writeAreas(VideoConsoleCoreImp& core, const UsbFlashPlan& plan, const std::optional<DescriptorSlot>& keptSlot) {
    for (const auto& [selected, row] : {std::pair{plan.writePrivate, kPrivateArea},
                                       std::pair{plan.writeCustomized, kCustomizedArea}}) {
        if (!selected) {
            continue;
        }
        const FlashAreaRecord& area = FlashAreaTable[row];
        const std::span<uint8_t> image = loadedBridgeImage();
        uint32_t reachedEnd = area.startAddress;
        if (!writeRange(core, kAreaWindowMode, area.startAddress, area.size, image,
                        "FlashWrite for Customized-- Transfer {} bytes to Firmware\n", reachedEnd) ||
            !verifyRange(core, kAreaWindowMode, area.startAddress, area.size, image)) {
            const uint32_t slotSector = kDescriptorSlotAddress / plan.sectorSize * plan.sectorSize;
            if (keptSlot && reachedEnd > slotSector) {
                restoreCardDescriptorSlot(core, *keptSlot, image, plan.sectorSize);
            }
            return false;
        }
    }
    return true;
}

} // namespace

void VideoConsoleCoreImp::usbFlashWriteThread(VideoConsoleCoreImp* core) {
    core->m_updateState.store(kUpdating);
    core->m_burstBlink.store(1);
    bool passed = false;
    runGuarded(*core, [&] { passed = core->runUsbFlashSteps(); });
    core->m_burstBlink.store(0);
    core->finishUsbUpdate(passed);
    // Only now may another update start: every record of this one has been
    // delivered.
    core->m_updateState.store(kIdle, std::memory_order_release);
    runGuarded(*core, [&] {
        core->debugOut("Call Exit_Write_Thread_0.\n");
        // The outcome stands in for the thread's exit code: a thread that
        // did its work ends normally, one that failed says the update is
        // over.
        core->debugOut(passed ? "Call Exit_Write_Thread_1.\n" : "USB firmware update is Finish.\n");
    });
}

bool VideoConsoleCoreImp::runUsbFlashSteps() {
    const FlashCallScope flashCall(*this);
    // The start checked the same image under the same flags and chip.
    const UsbFlashPlanResult planned = planLoadedUsbImage(*this);
    if (!planned.plan) {
        emitBoth(planned.refusal);
        return false;
    }
    const UsbFlashPlan& plan = *planned.plan;
    std::optional<DescriptorSlot> cardSlot;
    if (!readCardDescriptor(*this, plan, cardSlot)) {
        return false;
    }
    if (cardSlot) {
        descriptorText(*cardSlot, m_savedDescriptorText);
    }
    if (plan.mainWrite && !writeMainRange(*this, plan)) {
        return false;
    }
    m_flashAccessCase = kAreaWindowMode;
    const std::optional<DescriptorSlot> keptSlot = keepCardDescriptor(*this, plan, cardSlot);
    if (!writeAreas(*this, plan, keptSlot)) {
        return false;
    }
    m_burstBlink.store(0);
    fileLog("The entire flash has updated, please replug-in device!");
    return true;
}

void VideoConsoleCoreImp::finishUsbUpdate(bool passed) {
    // Each stage is guarded on its own: whatever the lights do, the result
    // record goes out.
    runGuarded(*this, [&] {
        closeFirmwareFile();
        clock().sleepFor(86ms);
        m_finishLightsRun.store(1);
        if (hasGpioUpdateLed(m_deviceType)) {
            startResultLightsThread(passed);
        } else if (hasColorUpdateLeds(m_deviceType)) {
            clock().sleepFor(100ms);
            Set_Update_Color_Lights(passed ? kLightPhasePassed : kLightPhaseFailed);
        }
    });
    runGuarded(*this, [&] {
        if (passed) {
            const std::string_view configured = setting("msg_update_pass");
            fileLog(configured.empty() ? kUsbPassedText : configured);
            reportFwUpdateState(
                {.status = "UpdateCompleted", .message = std::string(kUsbPassedText), .percent = 100.0f});
        } else {
            const std::string_view configured = setting("msg_usb_update_fail");
            const std::string_view message = configured.empty() ? kUsbFailedText : configured;
            fileLog(message);
            reportFwUpdateState({.status = "UpdateFailed", .message = std::string(message), .percent = 0.0f});
        }
    });
    runGuarded(*this, [] { clock().sleepFor(46ms); });
}

} // namespace VideoConsoleCore

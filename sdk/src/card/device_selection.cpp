// Selection: opens the HID interface of the card one scan entry names,
// sizes the report buffers, identifies its flash (retried, as a card just
// plugged in may not answer yet), reads its versions quietly and settles
// the device type the rest of the library branches on.
#include <cctype>

#include <fmt/format.h>

#include "card/device_types.h"
#include "core/video_console_core.h"
#include "hid/hid_command_table.h"
#include "hid/hid_device_search.h"

namespace VideoConsoleCore {

namespace {

using telvoran::platform::clock;
using namespace std::chrono_literals;

constexpr int kSelectAttempts = 10;
// "0x" and the id text must fit 64 bytes with their terminator; the
// serial, 128.
constexpr size_t kMaxIdTextLength = 61;
constexpr size_t kMaxSerialLength = kSelectedSerialSize - 1;

constexpr uint8_t kWorkModeRegister = 0xE0;
constexpr uint8_t kOperatingStateRegister = 0x02;
constexpr uint8_t kMcuDeviceTypeRegister = 0xA0;

struct EntryTexts {
    std::string productId;
    std::string vendorId;
    std::string serial;
    uint16_t productIdValue = 0;
    uint16_t vendorIdValue = 0;
};

// "0x" + text read with the base the text gives. A value past 16 bits names
// no USB device: cut, it could select another card.
// Text that is no number reads as 0 and so matches no card.
std::optional<uint16_t> idFromText(const std::string& text) {
    const auto value = telvoran::parseSettingNumber("0x" + text, 0);
    const bool overflowed = !value && !text.empty() && std::isxdigit(static_cast<unsigned char>(text[0]));
    if (overflowed || value.value_or(0) < 0 || value.value_or(0) > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value.value_or(0));
}

std::optional<EntryTexts> entryTexts(const DeviceListEntry* entry) {
    if (entry == nullptr || entry->productIdText == nullptr || entry->vendorIdText == nullptr ||
        entry->serialNumber == nullptr) {
        return std::nullopt;
    }
    EntryTexts texts{entry->productIdText, entry->vendorIdText, entry->serialNumber};
    if (texts.productId.size() > kMaxIdTextLength || texts.vendorId.size() > kMaxIdTextLength ||
        texts.serial.size() > kMaxSerialLength) {
        return std::nullopt;
    }
    const auto productId = idFromText(texts.productId);
    const auto vendorId = idFromText(texts.vendorId);
    if (!productId || !vendorId) {
        return std::nullopt;
    }
    texts.productIdValue = *productId;
    texts.vendorIdValue = *vendorId;
    return texts;
}

// Clears a flag when the scope ends, however it ends.
class FlagScope {
public:
    explicit FlagScope(uint8_t& flag) : m_flag(flag) { m_flag = 1; }
    ~FlagScope() { m_flag = 0; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    uint8_t& m_flag;
};

} // namespace

bool VideoConsoleCoreImp::selectDevice(const DeviceListEntry* entry) {
    if (!guardInitialized() || !guardScanned() ||
        !guardNotUpdating("Cannot switch device when you update the firmware!\n") || !guardNoFlashCallHere()) {
        return false;
    }
    const auto texts = entryTexts(entry);
    if (!texts) {
        debugOut("The device information entered is incorrect!\n");
        return false;
    }
    // Idle from now on, unless an update started in the meantime.
    uint32_t state = m_updateState.load();
    while (state != kUpdating && !m_updateState.compare_exchange_weak(state, kIdle)) {
    }
    if (state == kUpdating) {
        debugOut("Cannot switch device when you update the firmware!\n");
        return false;
    }
    resetFlashIdentification();

    bool identified = false;
    for (int attempt = 0; attempt < kSelectAttempts && !identified;) {
        // Result lights of an earlier update stop before the interface and
        // the buffers change under them.
        stopResultLightsThread();
        clock().sleepFor(10ms);
        markSteadyLightUnwritten();

        m_pidText = "0x" + texts->productId;
        m_vidText = "0x" + texts->vendorId;
        setHidSearchTarget(texts->vendorIdValue, texts->productIdValue, texts->serial);

        std::vector<HidDeviceRecord> found;
        uint32_t count = 0;
        if (!findKnownHidDevices(found, count)) {
            debugOut(fmt::format("[Select Device] HidDevices not Got it!! {}\n", g_SelectedHidIndex));
            fileLog("[Select Device] HidDevices not Got it!!");
            return false;
        }
        debugOut(fmt::format("HidDevices Got it!! and index: {}\n", g_SelectedHidIndex));
        if (g_SelectedHidIndex == kNoHidIndex || g_SelectedHidIndex >= found.size()) {
            debugOut("[Select Device] No valid device found.\n");
            fileLog("[Select Device] No valid device found.");
            resetDeviceInfo();
            return false;
        }
        fileLog(std::string(73, '='));
        m_hidFound = 1;
        adoptHidDevice(std::move(found[g_SelectedHidIndex]));

        const std::string selected =
            fmt::format("Select Device #{}: VID: 0x{:04X}  PID: 0x{:04X}  UsagePage: 0x{:X}  Usage: 0x{:X}",
                        g_SelectedHidIndex, m_hidDevice.attributes.vendorId, m_hidDevice.attributes.productId,
                        m_hidDevice.caps.usagePage, m_hidDevice.caps.usage);
        debugOut(selected + "  ");
        fileLog(selected);

        // The platform's parser functions the original looked up at this
        // point are part of our own HID layer; nothing to look up.
        if (!reportsUsable()) {
            emitBoth("Error initializing flash and RW buffer!");
            return false;
        }
        if (!setupReportBuffers()) {
            emitBoth("Error allocating memory!");
            return false;
        }

        clock().sleepFor(10ms);
        if (getFlashId()) {
            identified = true;
            break;
        }
        clock().sleepFor(100ms);
        ++attempt;
        debugOut(fmt::format("restart select device... error time: {}\n", attempt));
    }
    if (!identified) {
        return false;
    }

    m_deviceSelected = 1;
    {
        FlagScope quiet(m_selecting);
        clock().sleepFor(46ms);
        m_usbFwVersion.clear();
        m_mcuFwVersion.clear();
        m_usbType = 0;
        getUsbFwVersion();
        getMcuFwVersion();
        m_deviceType = lookupDeviceType();
        m_mcuDeviceType = readMcuDeviceType();
    }
    m_audioPathSelector = 0;
    if (m_mcuDeviceType >= kMcuDeviceTypeMin && m_mcuDeviceType <= kMcuDeviceTypeMax) {
        m_deviceType = m_mcuDeviceType;
    }
    applyUpdateLightDefaults();
    logPortModeNotice();
    resetDeviceInfo();
    return true;
}

bool VideoConsoleCoreImp::reportsUsable() const {
    // The lengths the transfer primitives need of each report kind.
    const auto has = [&](uint32_t direction, uint32_t index, uint32_t minimum, uint32_t below) {
        const uint32_t length = hidReportLength(direction, index);
        return length >= minimum && length < below;
    };
    constexpr uint32_t kAny = UINT32_MAX;
    return has(kHidOutput, 0, 5, kAny) && has(kHidInput, 0, 5, kAny) && has(kHidOutput, 1, 11, kAny) &&
           has(kHidInput, 1, 4, 256) && has(kHidOutput, 2, 142, kAny) && has(kHidInput, 2, 76, 256);
}

void VideoConsoleCoreImp::logPortModeNotice() {
    if (checkBootModeRegister() != 0) {
        return;
    }
    if (ReadEx() != 0) {
        const std::string_view replacement = setting("msg_usb_port_3_Working_Mode");
        debugOut("Please close your preview software, such as OBS.\n");
        fileLog(replacement.empty() ? "Please close your preview software, such as OBS." : replacement);
    } else {
        const std::string_view replacement = setting("msg_usb_port_3_Standby_Mode");
        debugOut("Don't run any preview software during updating firmware.\n");
        fileLog(replacement.empty() ? "Don't run any preview software during updating firmware." : replacement);
    }
}

uint8_t VideoConsoleCoreImp::readMcuDeviceType() {
    uint8_t value = 0;
    mcuRegRead(kMcuDeviceTypeRegister, &value);
    return value;
}

uint8_t VideoConsoleCoreImp::checkBootModeRegister() {
    uint8_t workMode = 0;
    if (!mcuReadBytes(kWorkModeRegister, std::span(&workMode, 1))) {
        return 0;
    }
    // A value that is not a number counts as absent.
    int check = 1;
    if (const std::string_view value = setting("Check_boot_mode"); !value.empty()) {
        check = telvoran::parseSettingNumber(value).value_or(1);
    }
    if (check != 1) {
        return 1;
    }
    switch (workMode) {
    case 0: return 1;
    case 1: return 0;
    default: return workMode;
    }
}

int32_t VideoConsoleCoreImp::ReadEx() {
    uint8_t value = 0;
    if (!mcuReadBytes(kOperatingStateRegister, std::span(&value, 1))) {
        debugOut("ReadEx ERROR\n");
        return -1;
    }
    return value;
}

void VideoConsoleCoreImp::resetDeviceInfo() {
    m_usbFileSet = 0;
    m_mcuFileSet = 0;
    m_acceptedUsbFilePath.clear();
    m_acceptedMcuFilePath.clear();
    m_diagnosticFolder.clear();
    m_audioControlBlock = std::make_unique<std::array<uint8_t, 10>>();
}

} // namespace VideoConsoleCore

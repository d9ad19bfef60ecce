// The card's HDMI input and USB stream information, each reported as one
// line through the device-state callback.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/video_console_core.h"
#include "hid/hid_command_table.h"

namespace VideoConsoleCore {

namespace {

// Bytes kept of each answer: a shorter answer is padded with zeros, a longer one is cut.
constexpr size_t kHdmiInfoBytes = 24;
constexpr size_t kUsbInfoBytes = 32;

// The answer of one information report, copied out under the device lock;
// nothing when the read failed.
std::optional<std::vector<uint8_t>> copyAnswer(std::span<const uint8_t> answer, size_t wanted) {
    // An empty span yields no answer, so a failed read is told apart from an answer of zeros.
    if (answer.empty()) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(wanted, 0);
    std::copy_n(answer.begin(), std::min(wanted, answer.size()), bytes.begin());
    return bytes;
}

// The sum of (character - '0') over the first 11 characters, dots skipped.
int usbVersionGateSum(std::string_view version) {
    int sum = 0;
    for (const char c : version.substr(0, 11)) {
        if (c != '.') {
            sum += static_cast<signed char>(c) - 48;
        }
    }
    return sum;
}

std::string colourFormatName(uint8_t code) {
    // Codes are 1-based into PixelFormatNames; 0 or a code past the table gives an empty name.
    return (code >= 1 && code <= PixelFormatNames.size()) ? PixelFormatNames[code - 1] : "";
}

} // namespace

uint8_t VideoConsoleCoreImp::getHdmiInfo() {
    if (!guardInitialized() || !guardSelected()) {
        return 0;
    }
    std::optional<std::vector<uint8_t>> answer;
    {
        std::lock_guard lock(m_deviceLock);
        // The read and the copy into m_iicBuffer happen under one lock, so the shared buffer is
        // cleared and refilled with this answer's first bytes.
        answer = copyAnswer(readInputReport(HidCommandSpecTable[REPORT_HDMI_INFO]), kHdmiInfoBytes);
        if (answer && !m_iicBuffer.empty()) {
            std::fill(m_iicBuffer.begin(), m_iicBuffer.end(), uint8_t{0});
            std::copy_n(answer->begin(), std::min(kHdmiInfoBytes, m_iicBuffer.size()), m_iicBuffer.begin());
        }
    }
    // A card that did not answer gives no text: an old buffer is no answer.
    if (!answer) {
        return 0;
    }
    // Each byte is written as two lower-case hex digits, separated by spaces, 24 groups in all.
    const std::string text = fmt::format("{:02x}", fmt::join(*answer, " "));
    debugOut(fmt::format("HDMI info: {}\n", text));
    fileLog(std::string(40, '='));
    fileLog("[HDMI Info]");
    fileLog("HDMI info: " + text);
    reportDeviceState({.info = "[HDMI_info] " + text});
    return 1;
}

uint8_t VideoConsoleCoreImp::getUsbAppInfo() {
    if (!guardInitialized() || !guardSelected()) {
        return 0;
    }
    fileLog(std::string(40, '-'));
    // The report is refused unless m_usbFwVersion passes the digit-sum gate; an empty version
    // always fails it.
    if (usbVersionGateSum(m_usbFwVersion) < 11) {
        reportDeviceState({.info = "[APP_info] ERROR: Firmware version too low"});
        fileLog("[APP info]");
        fileLog("ERROR: Firmware version too low");
        return 0;
    }
    try {
        std::optional<std::vector<uint8_t>> answer;
        {
            std::lock_guard lock(m_deviceLock);
            // Only the read is locked; the 32-byte copy is then decoded without holding the
            // device.
            answer = copyAnswer(readInputReport(HidCommandSpecTable[REPORT_USB_INFO]), kUsbInfoBytes);
        }
        if (!answer) {
            return 0;
        }
        const std::vector<uint8_t>& b = *answer;
        fileLog("[APP Info]");
        // Width and height are big-endian pairs: bytes 07 80 04 38 give 1920 x 1080.
        const auto width = static_cast<uint16_t>(b[0] * 256 + b[1]);
        const auto height = static_cast<uint16_t>(b[2] * 256 + b[3]);
        const uint8_t frameRate = b[4];
        const uint8_t colourCode = b[5];
        const std::string colourName = colourFormatName(colourCode);
        fileLog(fmt::format("Resolution: {} x {}", width, height));
        fileLog(fmt::format("USB frame rate: {}", frameRate));
        fileLog(fmt::format("USB color format: {}", colourName));
        debugOut(fmt::format("usb resolution ({} x {}) \n", width, height));
        debugOut(fmt::format("frame rate({}) \n", frameRate));
        debugOut(fmt::format("color format({}) \n", colourCode));
        m_usbAppInfoText = colourName;
        // An unknown colour code shows as 0 in the text line, while detail and m_usbAppInfoText
        // keep the empty name.
        const std::string text = fmt::format("Resolution={}x{} FrameRate={} ColorFormat={}", width, height, frameRate,
                                             colourName.empty() ? "0" : colourName);
        reportDeviceState({.info = "[APP_info] " + text,
                           .videoWidth = width,
                           .videoHeight = height,
                           .videoFrameRate = frameRate,
                           .detail = colourName});
        return 1;
    } catch (const std::exception&) {
        debugOut("error to fetch usb information");
        fileLog("error to fetch usb information", spdlog::level::err);
        reportDeviceState({.info = "[APP info] Error to fetch usb information"});
        return 0;
    }
}

} // namespace VideoConsoleCore

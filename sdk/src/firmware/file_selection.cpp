// A caller names the firmware file to write; it is loaded, checked against
// the selected card and, when accepted, kept for the update start.
#include <sys/stat.h>

#include "core/video_console_core.h"
#include "core/wide_text.h"
#include "firmware/firmware_image.h"
#include "firmware/image_digest.h"
#include "firmware/version_rules.h"
#include "flash/firmware_file.h"
#include "flash/flash_chip_table.h"

namespace VideoConsoleCore {

using namespace telvoran::firmware;

namespace {

constexpr uint32_t kUsbFile = 0;
constexpr uint32_t kMcuFile = 1;
// The path fields hold 259 characters and their terminator.
constexpr size_t kMaxPathUnits = 259;
// Larger than any image either engine writes; a bigger file is not one.
constexpr uint64_t kMaxLoadedImage = 64u << 20;

enum class Outcome { ForcedAccept, Accepted, OtherDevice, OtherCodec, VersionRefused };

// Each log line of an outcome is its text followed by the file's version.
struct KindTexts {
    const char* header;
    const char* pathLine;
    const char* notValid;
    const char* otherDevice;
    std::string_view forcedLog;
    std::string_view acceptedLog;
    std::string_view otherDeviceLog;
    std::string_view versionRefusedLog;
};

constexpr KindTexts kUsbTexts{
    "-------Set USB Update File-------",
    "Selected USB firmware file path:",
    "Set file failed! Selected USB firmware file is not a valid file!",
    "Selected USB firmware file does not match the current device !",
    "Force Overwrite Mode! USB FW file version: ",
    "Set file successfully, and USB FW file version: ",
    "Set file failed! Selected USB firmware file does not match the current device, and USB FW file version: ",
    "Set file failed! The selected file version is lower than your current version, and USB FW file version: ",
};

constexpr KindTexts kMcuTexts{
    "-------Set MCU Update File-------",
    "Selected MCU firmware file path:",
    "Set file failed! Selected MCU firmware file is not a valid file!",
    "Set file failed! Selected MCU firmware file does not match the current device!",
    "Force Overwrite Mode! MCU FW file version: ",
    "Set file successfully, and MCU FW file version: ",
    "Set file failed! Selected MCU firmware file does not match the current device, and MCU FW file version: ",
    "Set file failed! The selected file version is lower than your current version, and MCU FW file version: ",
};

constexpr const char* kOtherCodecText = "The Audio Codec of the selected file does not match the current device.";
constexpr std::string_view kOtherCodecLog = "Set file failed! The Audio Codec of the selected file does not match the "
                                       "current device, and MCU FW file version: ";
constexpr const char* kVersionRefusedText = "The selected file version is lower than your current version.";

bool isRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An image too short for the positions its rules read, or too long for
// where it is written, cannot be for this card.
bool imageSizeFits(uint32_t mode, size_t size) {
    if (mode == kMcuFile) {
        return size >= kMcuImageMinimumSize && size <= kMcuImageMaximumSize;
    }
    const uint64_t flashBytes = static_cast<uint64_t>(FlashGeometry.sectorSize) * FlashGeometry.sectorsPerBlock *
                                FlashGeometry.totalBlocks;
    return size >= kUsbImageMinimumSize && (flashBytes == 0 || size <= flashBytes);
}

std::string recordText(Outcome outcome, const KindTexts& texts, const std::string& version) {
    switch (outcome) {
    case Outcome::ForcedAccept:
    case Outcome::Accepted:
        return version;
    case Outcome::OtherDevice:
        return texts.otherDevice;
    case Outcome::OtherCodec:
        return kOtherCodecText;
    case Outcome::VersionRefused:
        break;
    }
    return kVersionRefusedText;
}

std::string withVersion(std::string_view text, const std::string& version) {
    return std::string(text) + version;
}

std::string logLine(Outcome outcome, const KindTexts& texts, const std::string& version) {
    switch (outcome) {
    case Outcome::ForcedAccept:
        return withVersion(texts.forcedLog, version);
    case Outcome::Accepted:
        return withVersion(texts.acceptedLog, version);
    case Outcome::OtherDevice:
        return withVersion(texts.otherDeviceLog, version);
    case Outcome::OtherCodec:
        return withVersion(kOtherCodecLog, version);
    case Outcome::VersionRefused:
        break;
    }
    return withVersion(texts.versionRefusedLog, version);
}

// The acceptance rules: the image's size, device and codec, and its version
// against the card's under "FW_Overwrite". `logIds` writes the bridge
// image's ids to the logs, as file selection does.
Outcome judgeImage(VideoConsoleCoreImp& core, uint32_t mode, std::span<const uint8_t> image,
                   const std::string& version, bool logIds) {
    const OverwritePolicy policy = overwritePolicy(core.setting("FW_Overwrite"));
    if (policy == OverwritePolicy::AnyFile) {
        return Outcome::ForcedAccept;
    }
    if (!imageSizeFits(mode, image.size())) {
        return Outcome::OtherDevice;
    }
    if (mode == kUsbFile) {
        const bool idsMatch = logIds ? core.checkUsbImageVidPid(image) : core.usbImageIdsMatchSelection(image);
        if (!idsMatch) {
            return Outcome::OtherDevice;
        }
        return core.compareUsbFwVersion(core.m_usbFwVersion, version) ? Outcome::Accepted : Outcome::VersionRefused;
    }
    const auto fit = static_cast<McuImageFit>(core.checkMcuImageVersion(version));
    if (fit == McuImageFit::Fits || (fit == McuImageFit::OtherCodec && policy == OverwritePolicy::TypeOnly)) {
        return core.compareMcuFwVersion(core.m_mcuFwVersion, version) ? Outcome::Accepted : Outcome::VersionRefused;
    }
    return fit == McuImageFit::OtherCodec ? Outcome::OtherCodec : Outcome::OtherDevice;
}

bool isAccepted(Outcome outcome) { return outcome == Outcome::ForcedAccept || outcome == Outcome::Accepted; }

std::string imageVersionText(uint32_t mode, std::span<const uint8_t> image) {
    return mode == kUsbFile ? usbImageVersionText(image) : mcuImageVersionText(image);
}

} // namespace

bool VideoConsoleCoreImp::loadedImageStillAccepted(uint32_t mode) {
    if ((mode == kUsbFile ? m_usbFileSet : m_mcuFileSet) != 1 || g_FileString.size() <= g_dwRead) {
        return false;
    }
    const std::span<const uint8_t> image(g_FileString.data(), g_dwRead);
    const std::optional<ImageDigest>& accepted = mode == kUsbFile ? m_acceptedUsbDigest : m_acceptedMcuDigest;
    const std::optional<ImageDigest> loaded = imageDigest(image);
    return loaded && accepted && *loaded == *accepted &&
           isAccepted(judgeImage(*this, mode, image, imageVersionText(mode, image), /*logIds=*/false));
}

bool VideoConsoleCoreImp::setFirmwareFile(uint32_t mode, std::u16string_view widePath) {
    if (!guardInitialized() || !guardSelected() ||
        !guardNotUpdating("Cannot set FW File when you update the firmware!\n")) {
        return false;
    }
    if (mode != kUsbFile && mode != kMcuFile) {
        return false;
    }
    const KindTexts& texts = mode == kUsbFile ? kUsbTexts : kMcuTexts;
    const auto utf8Path = telvoran::utf16ToUtf8(widePath);
    fileLog(texts.header);
    fileLog(texts.pathLine);
    fileLog(utf8Path.value_or("(path is not valid UTF-16)"));

    // A path the fields cannot hold, or that names no readable file, is
    // no firmware file.
    if (!utf8Path || widePath.empty() || widePath.size() > kMaxPathUnits || !isRegularFile(*utf8Path)) {
        emitBoth(texts.notValid);
        return false;
    }
    const std::filesystem::path path = *utf8Path;
    (mode == kUsbFile ? m_usbHexFilePath : m_mcuBinFilePath) = path;
    m_fwFilePath = path;
    if (!loadFirmwareFile(kMaxLoadedImage)) {
        emitBoth(texts.notValid);
        return false;
    }
    const std::span<const uint8_t> image(g_FileString.data(), g_dwRead);
    const std::string version = imageVersionText(mode, image);
    const Outcome outcome = judgeImage(*this, mode, image, version, /*logIds=*/true);
    const bool accepted = isAccepted(outcome);
    if (accepted) {
        (mode == kUsbFile ? m_usbFileSet : m_mcuFileSet) = 1;
        (mode == kUsbFile ? m_acceptedUsbFilePath : m_acceptedMcuFilePath) = path;
        (mode == kUsbFile ? m_usbFileVersion : m_mcuFileVersion) = version;
        (mode == kUsbFile ? m_acceptedUsbDigest : m_acceptedMcuDigest) = imageDigest(image);
        if (mode == kMcuFile) {
            m_acceptedMcuFileSize = image.size();
        }
        if (mode == kUsbFile) {
            m_acceptedUsbFileSize = image.size();
        }
    }
    emitBoth(logLine(outcome, texts, version));
    // The image is dropped before the record goes out: an update started
    // from inside the record loads the file slot for itself.
    closeFirmwareFile();
    FwUpdateStateReport report;
    (mode == kUsbFile ? report.usbFileText : report.mcuFileText) = recordText(outcome, texts, version);
    reportFwUpdateState(report);
    return accepted;
}

std::string VideoConsoleCoreImp::getFirmwareFileVersion(uint32_t mode) {
    if (!guardInitialized() || !guardSelected() ||
        !guardNotUpdating("Cannot read FW File Version when you update the firmware!\n")) {
        return {};
    }
    if (mode != kUsbFile && mode != kMcuFile) {
        return {};
    }
    const bool set = (mode == kUsbFile ? m_usbFileSet : m_mcuFileSet) == 1;
    // Taken before the record: the callback may set another image.
    const std::string version = set ? (mode == kUsbFile ? m_usbFileVersion : m_mcuFileVersion) : std::string{};
    FwUpdateStateReport report;
    const std::string text =
        set ? version : (mode == kUsbFile ? "No valid Hex file has been set!" : "No valid Bin file has been set!");
    (mode == kUsbFile ? report.usbFileText : report.mcuFileText) = text;
    reportFwUpdateState(report);
    return version;
}

} // namespace VideoConsoleCore

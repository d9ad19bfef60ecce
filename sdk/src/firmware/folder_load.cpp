// The class interface's own look at firmware files: the first bridge image
// and the first microcontroller image of the current folder, loaded without
// any of the acceptance checks for their versions only. Which images wait
// for an update is file selection's alone.
#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "core/video_console_core.h"
#include "firmware/firmware_image.h"
#include "flash/firmware_file.h"

namespace VideoConsoleCore {

using namespace telvoran::firmware;

namespace {
bool hasExtensionIgnoringCase(const std::filesystem::path& file, std::string_view extension) {
    const std::string actual = file.extension().string();
    return std::equal(actual.begin(), actual.end(), extension.begin(), extension.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A directory listing comes in no fixed order, so the first file is the
// lexicographically first regular file whose extension matches, in any
// case: the same folder always gives the same pick.
std::optional<std::filesystem::path> firstFileWithExtension(std::string_view extension) {
    std::error_code error;
    std::vector<std::filesystem::path> names;
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && hasExtensionIgnoringCase(it->path(), extension)) {
            names.push_back(it->path().filename());
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    return *std::min_element(names.begin(), names.end());
}
} // namespace

std::optional<std::string> VideoConsoleCoreImp::loadFirstFirmwareFile(std::string_view extension,
                                                                   std::filesystem::path& pathField,
                                                                   ImageVersionReader versionText) {
    const auto file = firstFileWithExtension(extension);
    if (!file) {
        return std::nullopt;
    }
    pathField = *file;
    m_fwFilePath = *file;
    if (!loadFirmwareFile(kMaxFirmwareFileSize)) {
        return std::nullopt;
    }
    return versionText(std::span(g_FileString.data(), g_dwRead));
}

FolderImageVersions VideoConsoleCoreImp::loadFirmwareFilesFromFolder() {
    FolderImageVersions versions;
    versions.usb = loadFirstFirmwareFile(".hex", m_usbHexFilePath, &usbImageVersionText);
    versions.mcu = loadFirstFirmwareFile(".bin", m_mcuBinFilePath, &mcuImageVersionText);
    // Only the versions are wanted: an update start loads its image again.
    closeFirmwareFile();
    return versions;
}

} // namespace VideoConsoleCore

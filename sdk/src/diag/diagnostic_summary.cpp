// The diagnostic summary: the log copied under a name that carries the card
// model and the caller's e-mail text, in Diagnostic/tmp of the current folder.
#include "core/video_console_core.h"
#include "diag/diagnostic_files.h"
#include "log/log_path_config.h"

namespace VideoConsoleCore {

namespace {
bool keptInSummaryName(char c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    return letter || digit || c == '.' || c == '_' || c == '@' || c == '+' || c == '-';
}
} // namespace

std::optional<std::string> safeSummaryNamePart(std::string_view email) {
    if (email.empty() || email.size() > kMaxSummaryEmailLength || email == "." || email == "..") {
        return std::nullopt;
    }
    std::string part(email);
    for (char& c : part) {
        if (!keptInSummaryName(c)) {
            c = '_';
        }
    }
    return part;
}

std::string_view summaryModelText(uint8_t deviceType) {
    switch (deviceType) {
    case 6:
        return "MOSK,";
    case 16:
        return "QUIB,";
    case 14:
        return "TARN,";
    case 13:
        return "PELL,";
    default:
        return "NoDevice,";
    }
}

void VideoConsoleCoreImp::collectDiagnosticInfo(std::string_view email) {
    const LogPathConfig pathConfig;
    std::string name = pathConfig.makeTimestampedName(std::string(summaryModelText(m_deviceType)));
    if (!email.empty()) {
        const std::optional<std::string> emailPart = safeSummaryNamePart(email);
        if (!emailPart) {
            emitBoth("[collectDiagnosticInfo] ERROR: the e-mail text cannot be part of a file name.");
            return;
        }
        name = *emailPart + "," + name;
    }
    // The folders are the caller's to make: without them there is no summary.
    copyLogLines(m_logFilePath, std::filesystem::path("Diagnostic") / "tmp" / name);
}

} // namespace VideoConsoleCore

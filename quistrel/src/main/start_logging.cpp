#include "main/start_logging.h"

#include <system_error>

#include <fmt/format.h>

#include "log/log_file.h"
#include "log/log_output.h"

namespace quistrel {
namespace {
constexpr std::string_view kLogFileName = "quistrel.log";
}

std::optional<std::filesystem::path> log_file_path() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    if (error) return std::nullopt;
    return folder / kLogFileName;
}

std::optional<std::string> start_logging(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::string("Failed to create the file logger: the temporary folder is unknown\n");
    auto sink = capture_card::logging::open_log_file(*path);
    if (!sink) return fmt::format("Failed to create the file logger: {}\n", sink.error());
    if (auto refused = capture_card::logging::install_log_output(*sink, capture_card::logging::Level::Info)) {
        return fmt::format("Failed to install the logger: {}\n", *refused);
    }
    return std::nullopt;
}

}  // namespace quistrel

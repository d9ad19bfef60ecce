#include "main/start_logging.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "log/log_file.h"
#include "log/log_output.h"
#include "main/temporary_folder.h"

namespace quistrel {
namespace {
constexpr std::string_view kLogFileName = "quistrel.log";
constexpr std::string_view kConsoleFileName = "quistrel-console.log";
}

void open_closed_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken: it is `stream` itself.
        if (::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) != stream) std::_Exit(EXIT_FAILURE);
    }
}

capture_card::Expected<std::filesystem::path, std::string> log_file_path() {
    static const auto chosen = [] {
        auto choice = user_temporary_folder();
        for (const auto& line : choice.passed_over) std::fprintf(stderr, "quistrel: %s\n", line.c_str());
        return choice.folder ? capture_card::Expected<std::filesystem::path, std::string>(*choice.folder / kLogFileName)
                             : choice.folder;
    }();
    return chosen;
}

std::optional<std::string> start_logging(const capture_card::Expected<std::filesystem::path, std::string>& path) {
    if (!path) return fmt::format("Failed to create the file logger: {}\n", path.error());
    auto sink = capture_card::logging::open_log_file(*path);
    if (!sink) return fmt::format("Failed to create the file logger: {}\n", sink.error());
    if (auto refused = capture_card::logging::install_log_output(*sink, capture_card::logging::Level::Info)) {
        return fmt::format("Failed to install the logger: {}\n", *refused);
    }
    return std::nullopt;
}

std::filesystem::path console_file_path(const std::filesystem::path& log_file) {
    return log_file.parent_path() / kConsoleFileName;
}

std::optional<std::string> keep_console_output(const std::filesystem::path& path) {
    auto fd = capture_card::logging::open_log_descriptor(path);
    if (!fd) return fd.error();
    const bool moved = ::dup2(*fd, STDERR_FILENO) == STDERR_FILENO;
    const std::error_code error(errno, std::system_category());
    ::close(*fd);
    if (!moved) return path.string() + ": " + error.message();
    return std::nullopt;
}

}  // namespace quistrel

/*
 * Chooses the user's temporary folder and the log file in it once, then hands the log's descriptor
 * to the logger and opens a console file in the same checked folder. The static initialiser in
 * chosen_log does the choosing and names the log's place on the start standard error.
 * log_file_path, start_logging and keep_console_output all read that one ChosenLog. start_logging
 * takes its descriptor, so a second call reports the file as already in use.
 */
#include "main/start_logging.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "log/console_relay.h"
#include "log/log_file.h"
#include "log/log_output.h"
#include "log/notice.h"
#include "log/start_error_writer.h"
#include "main/first_usable_log.h"
#include "main/temporary_folder.h"
#include "ui/termination_signals.h"

namespace quistrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogName = "quistrel";
constexpr std::string_view kConsoleName = "quistrel-console";

// The log's folder and the log opened in it, chosen at the first call.
struct ChosenLog {
    // Starts as an error, so a path is present only once a folder has been chosen.
    capture_card::Expected<fs::path, std::string> path{std::string("not chosen")};
    safe_append::FolderDescriptor folder;
    // The log's descriptor until start_logging takes it.
    int fd = -1;
};

ChosenLog& chosen_log() {
    // A local static: the choice runs only once, on the first call of any of the three functions,
    // even when first calls race, as the language guarantees.
    static ChosenLog chosen = [] {
        ChosenLog log;
        std::optional<std::string> refused_name;
        auto choice = user_temporary_folder("/tmp", [&](const fs::path& folder, const safe_append::FolderDescriptor& opened)
                                                        -> std::optional<std::string> {
            OpenedLog opened_log = open_first_usable_log(folder, opened, kLogName);
            // Refusing the folder makes user_temporary_folder go on to its next candidate.
            if (opened_log.fd < 0) return "no log file can be opened in it: " + opened_log.refused_name.value_or("");
            log.fd = opened_log.fd;
            log.path = opened_log.path;
            refused_name = std::move(opened_log.refused_name);
            return std::nullopt;
        });
        using capture_card::logging::say_on_start_error;
        for (const auto& line : choice.passed_over) say_on_start_error(fmt::format("quistrel: {}\n", line));
        // With no folder, the Expected holds the reason, which becomes the error of the log's
        // path.
        if (!choice.folder) {
            log.path = choice.folder;
        } else {
            log.folder = std::move(choice.descriptor);
            // Said at every start: the log's place depends on what the
            // user's folders are like, and a new folder's name cannot be
            // guessed.
            if (refused_name) {
                say_on_start_error(
                    fmt::format("quistrel: {}; the log goes to {}\n", *refused_name, log.path->string()));
            } else {
                say_on_start_error(fmt::format("quistrel: the log goes to {}\n", log.path->string()));
            }
        }
        return log;
    }();
    return chosen;
}

}  // namespace

void open_closed_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        // Skips descriptors that are open; fcntl failing with EBADF is the one sign taken of a
        // closed one.
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken: it is `stream` itself.
        if (::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) != stream) std::_Exit(EXIT_FAILURE);
    }
}

capture_card::Expected<fs::path, std::string> log_file_path() { return chosen_log().path; }

std::optional<std::string> start_logging() {
    ChosenLog& log = chosen_log();
    if (!log.path) return fmt::format("Failed to create the file logger: {}\n", log.path.error());
    // fd is -1 once an earlier call has taken it, so a second call fails here rather than sharing
    // the descriptor.
    if (log.fd < 0) return fmt::format("Failed to create the file logger: {}: already in use\n", log.path->string());
    capture_card::logging::set_notice_writer(ui::answer_signal);
    auto sink = capture_card::logging::log_file_sink(log.fd, *log.path);
    // The sink now holds the descriptor; -1 marks it as taken.
    log.fd = -1;
    if (auto refused = capture_card::logging::install_log_output(sink, capture_card::logging::Level::Info)) {
        return fmt::format("Failed to install the logger: {}\n", *refused);
    }
    return std::nullopt;
}

capture_card::Expected<ConsoleFile, std::string> keep_console_output() {
    const ChosenLog& log = chosen_log();
    if (!log.path) return log.path.error();
    // Opened relative to the descriptor of the log's checked folder, so the console file lands
    // beside the log even if something was renamed over the path.
    const OpenedLog console = open_first_usable_log(log.path->parent_path(), log.folder, kConsoleName);
    // When no name is usable, the first refusal is the reason.
    if (console.fd < 0) return console.refused_name.value_or("no console file");
    if (auto refused = capture_card::logging::relay_standard_error_to(console.fd, console.path)) {
        return console.path.string() + ": " + *refused;
    }
    return ConsoleFile{console.path, console.refused_name};
}

}  // namespace quistrel

#include "main/program.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include <QString>
#include <QtGlobal>
#include <fmt/format.h>

#include "log/console_relay.h"
#include "log/log.h"
#include "log/start_error_writer.h"
#include "main/log_target.h"
#include "main/own_environment.h"
#include "main/start_logging.h"
#include "main/stream_write_signals.h"
#include "ui/answered_signals.h"
#include "ui/debug_form.h"
#include "ui/update_activity.h"

namespace quistrel {
namespace {

QtMessageHandler qt_default_handler = nullptr;

// Qt's last warnings: the reason it gives up comes a few lines before its
// fatal message ("could not connect to display", then that the platform
// plugin could not be loaded), and its only word on a lost display comes
// just before it ends the process.
constexpr std::size_t kWarningsKept = 3;
constexpr std::size_t kLongestWarning = 1000;
std::mutex last_warnings_mutex;
std::deque<std::string> last_warnings;

void remember_warning(const QMessageLogContext& context, const QString& message) {
    const std::string_view category = context.category != nullptr ? context.category : "";
    auto warning = std::string(category) + ": " + message.toStdString();
    if (warning.size() > kLongestWarning) warning.resize(kLongestWarning);
    std::lock_guard lock(last_warnings_mutex);
    last_warnings.push_back(std::move(warning));
    if (last_warnings.size() > kWarningsKept) last_warnings.pop_front();
}

// Blank, or "; Qt's last warnings: " and those warnings, each escaped.
std::string qt_last_warnings() {
    std::lock_guard lock(last_warnings_mutex);
    if (last_warnings.empty()) return {};
    std::string text = "; Qt's last warnings: ";
    for (std::size_t index = 0; index < last_warnings.size(); ++index) {
        text += (index == 0 ? "" : ", ") + ui::debug_string(last_warnings[index]);
    }
    return text;
}

// Outside text is escaped, so the record stays one line.
void report_window_failure(std::string_view error) {
    capture_card::logging::error(log_target, "Qt failed to open the window: {}{}", ui::debug_string(error),
                                 qt_last_warnings());
    capture_card::logging::flush();
}

// A card left half-written stays in its boot loader: whatever ends the
// program waits for the update first, then for the console file to take
// what standard error still holds (2 s at most), then for the standard
// error the program was started with to take what is said there (2 s at
// most: a stopped terminal never does).
void finish_before_the_end(std::string_view ending) {
    if (ui::update_activity().running()) {
        capture_card::logging::warn(log_target, "{} while the firmware update runs: waiting for it to end", ending);
    }
    if (ui::update_activity().close_and_wait()) {
        capture_card::logging::info(log_target, "The firmware update has ended: the program ends");
    }
    capture_card::logging::flush();
    capture_card::logging::end_console_relay();
    capture_card::logging::finish_start_error();
}

// Qt ends the process on a fatal message, such as when no display can be
// reached; the program has no console, so the reason goes to the log first.
void log_fatal_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        report_window_failure(message.toStdString());
        finish_before_the_end("Qt ended the program");
        std::_Exit(EXIT_FAILURE);
    }
    if (type == QtWarningMsg || type == QtCriticalMsg) remember_warning(context, message);
    if (qt_default_handler != nullptr) qt_default_handler(type, context, message);
}

// The program itself ends with std::_Exit, which runs no exit handlers: this
// one runs only when something else calls exit(), as Qt does when the
// connection to the display breaks.
extern "C" void on_exit_by_the_window_system() {
    capture_card::logging::error(log_target, "The window system ended the program{}", qt_last_warnings());
    finish_before_the_end("The window system ended the program");
}

}  // namespace

int run_program(int argc, char** argv, const LaunchUi& launch_ui) {
    ignore_stream_write_signals();
    open_closed_standard_streams();
    // After the standard streams, whose numbers its socket must not take; a
    // failure is logged once the window would listen.
    ui::catch_answered_signals();
    // Before the first line for the user, which names the log's place.
    capture_card::logging::open_start_error("quistrel: ");
    if (const auto failure = start_logging()) {
        capture_card::logging::say_on_start_error(*failure);
        capture_card::logging::finish_start_error();
        return EXIT_FAILURE;
    }
    keep_to_own_places();
    qt_default_handler = qInstallMessageHandler(log_fatal_qt_message);
    std::atexit(on_exit_by_the_window_system);
    const auto error = launch_ui(argc, argv);
    if (error) report_window_failure(*error);
    finish_before_the_end("The window closed");
    return error ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace quistrel

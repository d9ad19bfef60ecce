#include "main/program.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include <QString>
#include <QtGlobal>
#include <fmt/format.h>

#include "log/log.h"
#include "main/log_target.h"
#include "main/start_logging.h"
#include "ui/debug_form.h"
#include "ui/update_activity.h"

namespace quistrel {
namespace {

QtMessageHandler qt_default_handler = nullptr;

// Qt's last warning: the reason it gives up usually comes a line before its
// fatal message ("could not connect to display"), and its only word on a
// lost display comes just before it ends the process.
std::mutex last_warning_mutex;
std::string last_warning;

void remember_warning(const QMessageLogContext& context, const QString& message) {
    const std::string_view category = context.category != nullptr ? context.category : "";
    std::lock_guard lock(last_warning_mutex);
    last_warning = std::string(category) + ": " + message.toStdString();
}

// Blank, or "; Qt's last warning: " and that warning, escaped.
std::string qt_last_warning() {
    std::lock_guard lock(last_warning_mutex);
    if (last_warning.empty()) return {};
    return "; Qt's last warning: " + ui::debug_string(last_warning);
}

// Outside text is escaped, so the record stays one line.
void report_window_failure(std::string_view error) {
    capture_card::logging::error(log_target, "Qt failed to open the window: {}{}", ui::debug_string(error),
                                 qt_last_warning());
    capture_card::logging::flush();
}

// A card left half-written stays in its boot loader: whatever ends the
// program waits for the update first.
void wait_for_a_running_update(std::string_view ending) {
    if (ui::update_activity().running()) {
        capture_card::logging::warn(log_target, "{} while the firmware update runs: waiting for it to end", ending);
    }
    if (ui::update_activity().close_and_wait()) {
        capture_card::logging::info(log_target, "The firmware update has ended: the program ends");
    }
    capture_card::logging::flush();
}

// Qt ends the process on a fatal message, such as when no display can be
// reached; the program has no console, so the reason goes to the log first.
void log_fatal_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        report_window_failure(message.toStdString());
        wait_for_a_running_update("Qt ended the program");
        std::_Exit(EXIT_FAILURE);
    }
    if (type == QtWarningMsg || type == QtCriticalMsg) remember_warning(context, message);
    if (qt_default_handler != nullptr) qt_default_handler(type, context, message);
}

// The program itself ends with std::_Exit, which runs no exit handlers: this
// one runs only when something else calls exit(), as Qt does when the
// connection to the display breaks.
extern "C" void on_exit_by_the_window_system() {
    capture_card::logging::error(log_target, "The window system ended the program{}", qt_last_warning());
    wait_for_a_running_update("The window system ended the program");
}

}  // namespace

int run_program(int argc, char** argv, const LaunchUi& launch_ui) {
    if (const auto failure = start_logging(log_file_path())) {
        std::fputs(failure->c_str(), stderr);
        return EXIT_FAILURE;
    }
    qt_default_handler = qInstallMessageHandler(log_fatal_qt_message);
    std::atexit(on_exit_by_the_window_system);
    const auto error = launch_ui(argc, argv);
    if (error) report_window_failure(*error);
    wait_for_a_running_update("The window closed");
    return error ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace quistrel

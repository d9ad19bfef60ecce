#include "main/program.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <QString>
#include <QtGlobal>

#include "log/log.h"
#include "main/log_target.h"
#include "main/start_logging.h"

namespace quistrel {
namespace {

QtMessageHandler qt_default_handler = nullptr;

void report_window_failure(std::string_view error) {
    capture_card::logging::error(log_target, "Qt failed to open the window: {}", error);
    capture_card::logging::flush();
}

// Qt ends the process on a fatal message, such as when no display can be
// reached; the program has no console, so the reason goes to the log first.
void log_fatal_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        report_window_failure(message.toStdString());
        std::_Exit(EXIT_FAILURE);
    }
    if (qt_default_handler != nullptr) qt_default_handler(type, context, message);
}

}  // namespace

int run_program(int argc, char** argv, const LaunchUi& launch_ui) {
    if (const auto failure = start_logging(log_file_path())) {
        std::fputs(failure->c_str(), stderr);
        return EXIT_FAILURE;
    }
    qt_default_handler = qInstallMessageHandler(log_fatal_qt_message);
    if (const auto error = launch_ui(argc, argv)) {
        report_window_failure(*error);
        return EXIT_FAILURE;
    }
    capture_card::logging::flush();
    return EXIT_SUCCESS;
}

}  // namespace quistrel

/*
 * Builds and runs the updater's window. The command line is read first. Then the application, the
 * update request channel and the window are made, with the state holding the request sender, and
 * the background thread gets the receiver and a copy of the window's sink. A termination signal
 * handler and a native destroy filter are installed around the event loop. The result is an error
 * text when the window could not be made or the loop ended with a non-zero status, and none
 * otherwise.
 */
#include "ui/launch_ui.h"

#include <cstdint>
#include <system_error>
#include <thread>

#include <QApplication>
#include <QWindow>
#include <fmt/format.h>

#include "log/log.h"
#include "ui/background_update_thread.h"
#include "ui/command_line.h"
#include "ui/debug_form.h"
#include "ui/log_target.h"
#include "ui/main_window.h"
#include "ui/support_link.h"
#include "ui/termination_signals.h"
#include "ui/window_destroyed_filter.h"
#include "ui/window_position.h"

namespace quistrel::ui {
namespace {

// The thread runs on its own and is never joined; it ends when the window's
// state is gone, or with the process.
void start_background_thread(UpdateRequestReceiver requests, const EventSink& sink, WorkerSetup setup) {
    try {
        // The sink is copied into the thread and shares the window's connection, so its
        // submissions are refused once the window closes it.
        std::thread(background_update_thread, std::move(requests), sink, std::move(setup)).detach();
    } catch (const std::system_error& failure) {
        // When the thread cannot start, the failure is only logged: the window still opens,
        // without its worker.
        capture_card::logging::error(log_target, "Failed to start the background update thread: {}", failure.what());
    }
}

}  // namespace

std::optional<std::string> launch_ui(int argc, char** argv, const capture_card::SdkFunctions& sdk) {
    // Read before Qt takes its own switches out of the list.
    const auto arguments = command_line_arguments(argc, argv);
    QApplication application(argc, argv);

    auto [request_sender, request_receiver] = make_update_request_channel();
    capture_card::logging::info(log_target, "Command line options: {}", debug_form(arguments));
    MainWindow window(AppState(std::move(request_sender), force_update_requested(arguments), make_support_link_text()));
    window.move(window_position(primary_work_area()));
    start_background_thread(std::move(request_receiver), window.event_sink(), setup_of_this_process(sdk));

    const TerminationSignals termination([&window](int signal) {
        const auto received = "Received " + signal_name(signal);
        // When an update runs, `end_program` defers the end and returns false, and the sender of
        // the signal is told so.
        if (!window.end_program(received)) {
            answer_signal(received + " while the firmware update runs: the program ends once the update has finished");
        }
    });
    window.show();
    // No native window after `show()`: the event loop is never run.
    if (window.windowHandle() == nullptr) return std::string("the window system did not create the window");
    WindowDestroyedFilter destroyed(static_cast<std::uint32_t>(window.winId()),
                                    [&window] { window.end_program("The window was destroyed"); });
    application.installNativeEventFilter(&destroyed);
    const int status = QApplication::exec();
    // Removed before `destroyed` goes out of scope, which happens before `application`'s, so the
    // application never holds a pointer to a destroyed filter.
    application.removeNativeEventFilter(&destroyed);
    // `end_program` exits with 0, so only another exit path yields an error here.
    if (status != 0) return fmt::format("the event loop ended with status {}", status);
    return std::nullopt;
}

}  // namespace quistrel::ui

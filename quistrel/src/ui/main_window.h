#pragma once

#include <string>

#include <QWidget>

#include "ui/app_state.h"
#include "ui/delegate.h"
#include "ui/event_sink.h"
#include "ui/window_widgets.h"

namespace quistrel::ui {

// The updater's one window: frameless, 460 x 400, not resizable. It owns the
// state, applies the worker threads' commands to it on its own thread and
// shows the result.
class MainWindow final : public QWidget {
public:
    explicit MainWindow(AppState state);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Delivers commands to this window until it is destroyed; refuses them
    // afterwards.
    const EventSink& event_sink() const { return sink_; }
    const AppState& state() const { return state_; }

    // Ends the event loop now when no update is requested or running;
    // otherwise once the update has ended, the window staying as for a close.
    // `reason` opens the log lines, e.g. "Received SIGTERM". True when the
    // loop ends now.
    bool end_program(const std::string& reason);

protected:
    bool event(QEvent* event) override;
    // The window manager's close too is ignored while an update is requested
    // or running: closing mid-write would leave the card in its boot loader.
    void closeEvent(QCloseEvent* event) override;
    // Escape does what Exit does; Enter and Return press the button that has
    // the keyboard focus (Space does already).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void update_click_handler();
    void close_when_allowed();
    void show_state();
    void end_if_pending();

    AppState state_;
    Delegate delegate_;
    EventSink sink_;
    WindowWidgets widgets_;
    bool end_pending_ = false;
};

}  // namespace quistrel::ui

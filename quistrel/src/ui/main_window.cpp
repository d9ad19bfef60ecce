/*
 * Runs the window on the GUI thread. Worker threads reach it through the sink, whose `deliver`
 * posts a `CommandEvent` to this widget. Each command is therefore applied in arrival order, in
 * `event`, by the delegate, and the widgets are then refreshed from the state. `closing_allowed()`
 * gates Exit, Escape, the window manager's close and `end_program`. `end_pending_` remembers a
 * refused end until a later command makes closing allowed.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>

#include "log/log.h"
#include "ui/command_event.h"
#include "ui/log_target.h"
#include "ui/rich_text_html.h"
#include "ui/status_text.h"
#include "ui/support_centre.h"
#include "ui/theme.h"
#include "ui/update_click.h"
#include "ui/window_position.h"

namespace quistrel::ui {

MainWindow::MainWindow(AppState state)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      state_(std::move(state)),
      sink_([this](WindowCommand command) {
          // Called on worker threads; Qt's queue takes ownership of the posted event and hands it
          // to this widget on the GUI thread.
          QCoreApplication::postEvent(this, new CommandEvent(std::move(command)));
      }) {
    setWindowTitle(QStringLiteral("Quenmar Orvalt Firmware Updater"));
    setFixedSize(window_width, window_height);
    theme::configure_theme(*this);
    const WindowHandlers handlers{
        [this] { close_when_allowed(); },
        [this] { update_click_handler(); },
        [this] { close_when_allowed(); },
        on_support_link_clicked,
    };
    widgets_ = build_window_widgets(*this, handlers, rich_text_html(*state_.cs_text));
    // The window itself holds the focus when it opens, so no button has it
    // until the first Tab: a stray key cannot start an update.
    setFocus(Qt::OtherFocusReason);
    show_state();
}

// Closing first waits out a submission in progress and refuses later ones, so no event is posted
// to a destroyed window.
MainWindow::~MainWindow() { sink_.close(); }

bool MainWindow::event(QEvent* event) {
    if (event->type() != CommandEvent::kind()) return QWidget::event(event);
    // The delegate's result is not used: a command event is consumed whether or not a selector
    // matched.
    delegate_.command(static_cast<CommandEvent*>(event)->command(), state_);
    show_state();
    // For example, a signal during an update sets `end_pending_`. The completion command then
    // makes closing allowed, and the loop ends here.
    end_if_pending();
    return true;
}

bool MainWindow::end_program(const std::string& reason) {
    if (state_.closing_allowed()) {
        capture_card::logging::info(log_target, "{}: ending the program", reason);
        // `exec` then returns 0, and `launch_ui` reports no error.
        QCoreApplication::exit(0);
        return true;
    }
    capture_card::logging::info(log_target, "{} while the firmware update runs: the program ends once it has ended",
                                reason);
    // The flag is consumed by `end_if_pending` after each command.
    end_pending_ = true;
    return false;
}

void MainWindow::end_if_pending() {
    if (!end_pending_ || !state_.closing_allowed()) return;
    end_pending_ = false;
    capture_card::logging::info(log_target, "The firmware update has ended: ending the program");
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (state_.closing_allowed()) {
        event->accept();
        return;
    }
    capture_card::logging::info(log_target, "Close ignored while the firmware update runs");
    event->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close_when_allowed();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only an enabled push button with the focus is pressed; otherwise Enter and Return do
        // nothing and are not passed on.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) button->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MainWindow::update_click_handler() {
    // The click changes the state directly, and no command follows at once, so the widgets are
    // refreshed here.
    on_update_clicked(state_);
    show_state();
}

void MainWindow::close_when_allowed() {
    if (state_.closing_allowed()) close();
}

// Cheap enough to do for every command, and it never misses a change that
// the repaint check does not compare (the in-flight flag greys Exit too).
void MainWindow::show_state() {
    widgets_.version_label->setText(QString::fromStdString(state_.firmware_updater_version));
    const auto text = status_text(state_);
    widgets_.status_label->setText(text ? QString::fromStdString(*text) : QString());
    // The support link shows only with a status message, and only when the state calls for it.
    widgets_.support_link->setVisible(text.has_value() && shows_support_link(state_));
    widgets_.status_area->setVisible(text.has_value());
    widgets_.progress_bar->setValue(progress_bar_value(state_.firmware_update_progress));
    widgets_.progress_bar->setVisible(is_updating(state_));
    widgets_.update_button->setVisible(shows_update_button(state_));
    widgets_.exit_button->setEnabled(state_.closing_allowed());
}

}  // namespace quistrel::ui

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include "log/record_capture.h"
#include "simulated_cards.h"
#include "ui/main_window.h"
#include "ui/support_link.h"

namespace quistrel::ui::testing {

// A shown window with a fresh state, as the program opens it. The helpers are
// public so that tables of cases can drive the window.
class WindowTest : public ::testing::Test {
public:
    void SetUp() override { open_window(false); }

    void TearDown() override {
        window_.reset();
        if (background_) {
            EXPECT_TRUE(background_->stop());
        }
        end_leftover_progress_threads(log);
    }

    void open_window(bool force_update) {
        window_.reset();
        auto [sender, receiver] = make_update_request_channel();
        requests_.emplace(std::move(receiver));
        window_ = std::make_unique<MainWindow>(AppState(std::move(sender), force_update, make_support_link_text()));
        window_->show();
    }

    // Starts the background update thread on the window's requests.
    void start_background_thread() { start_background_thread(cards.setup()); }
    void start_background_thread(WorkerSetup setup) {
        background_.emplace(std::move(*requests_), window_->event_sink(), std::move(setup));
    }

    // As a worker thread does, then lets the window handle it.
    template <typename Payload>
    void post(Selector<Payload> selector, std::type_identity_t<Payload> payload) {
        ASSERT_FALSE(window_->event_sink().submit(WindowCommand(selector, std::move(payload))));
        QCoreApplication::sendPostedEvents();
    }

    // Runs the window's event loop until `done` holds, ten seconds at most.
    static bool run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }

    MainWindow& window() const { return *window_; }

    template <typename Widget>
    Widget* child(const char* name) const {
        auto* widget = window_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* update_button() const { return child<QPushButton>("update_button"); }
    QPushButton* exit_button() const { return child<QPushButton>("exit_button"); }
    QProgressBar* progress_bar() const { return child<QProgressBar>("progress_bar"); }
    QLabel* status_label() const { return child<QLabel>("status_label"); }
    QLabel* support_link() const { return child<QLabel>("support_link"); }
    QLabel* version_label() const { return child<QLabel>("version_label"); }
    QWidget* close_icon() const { return child<QWidget>("close_icon"); }

    // A widget's place in the window.
    QRect geometry_in_window(const QWidget* widget) const {
        return {widget->mapTo(window_.get(), QPoint(0, 0)), widget->size()};
    }

    // The card's report as the background thread sends it.
    void connect_card(const std::string& shipped_version, const std::string& card_version) {
        post(FIRMWARE_UPDATER_VERSION, constants::FirmwareVersion{shipped_version});
        post(CAPTURE_CARD_STATE, constants::Connected{constants::FirmwareVersion{card_version}});
    }

    capture_card::logging::RecordCapture log;
    SimulatedCards cards;

private:
    std::optional<UpdateRequestReceiver> requests_;
    std::unique_ptr<MainWindow> window_;
    std::optional<BackgroundThread> background_;
};

}  // namespace quistrel::ui::testing

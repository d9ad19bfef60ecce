/*
 * WorkerTest gives each worker test a log capture, simulated cards and a recorded window, and
 * holds at most one BackgroundThread, started by start_background_thread on the cards' setup or on
 * a given one.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/record_capture.h"
#include "recorded_commands.h"
#include "simulated_cards.h"

namespace quistrel::ui::testing {

class WorkerTest : public ::testing::Test {
protected:
    // The background thread goes first, then the window is closed, and progress threads still left
    // are ended with the log at hand.
    void TearDown() override {
        background_.reset();
        window.close();
        end_leftover_progress_threads(log);
    }

    void start_background_thread() { start_background_thread(cards.setup()); }
    void start_background_thread(WorkerSetup setup) { background_.emplace(window.sink(), std::move(setup)); }
    const BackgroundThread& background() const { return *background_; }
    bool stop_background_thread() { return background_->stop(); }

    // The messages of the window's and workers' records at one level.
    std::vector<std::string> ui_messages(capture_card::logging::Level level) const {
        std::vector<std::string> messages;
        for (const auto& record : log.records_for("quistrel::ui")) {
            if (record.level == level) messages.push_back(record.message);
        }
        return messages;
    }

    capture_card::logging::RecordCapture log;
    SimulatedCards cards;
    RecordedCommands window;

private:
    // Empty until start_background_thread; background() and stop_background_thread dereference it,
    // so both need a started thread.
    std::optional<BackgroundThread> background_;
};

}  // namespace quistrel::ui::testing

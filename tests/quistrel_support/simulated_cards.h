#pragma once

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/capture_card.h"
#include "log/record_capture.h"
#include "ui/event_sink.h"
#include "ui/update_request_channel.h"
#include "ui/worker_setup.h"

namespace quistrel::ui::testing {

using capture_card::CaptureCardModel;

// The version a newly attached card runs: one below the shipped image's.
std::string version_below_shipped(CaptureCardModel model);
std::string shipped_version(CaptureCardModel model);

// Cards attached to the SDK the updater drives, and the program's folder as
// it ships: "setting.cfg" and both firmware images. Each instance starts as a
// fresh process would: the SDK not started, nothing on the progress channel.
class SimulatedCards {
public:
    SimulatedCards();
    ~SimulatedCards();
    SimulatedCards(const SimulatedCards&) = delete;
    SimulatedCards& operator=(const SimulatedCards&) = delete;

    void attach(CaptureCardModel model, std::optional<std::string> version = std::nullopt);
    void detach_all();
    void fail_sdk_start();
    void fail_scan();
    // The next update reports "MCU Error:" while programming.
    void fail_update();
    // The next update waits before its last report until released.
    void hold_update();
    void release_update();

    // Started from its own folder, as the shipped program is.
    WorkerSetup setup() const;
    const std::filesystem::path& program_folder() const { return folder_; }
    // An empty folder of its own, e.g. to start from elsewhere.
    std::filesystem::path other_folder(const std::string& name) const;

    std::vector<std::string> sdk_calls() const;
    std::optional<std::string> sdk_settings_path() const;

private:
    std::filesystem::path folder_;
    int next_serial_ = 1;
};

// The background update thread as the window starts it, joined at the end.
class BackgroundThread {
public:
    // Requests come through request_update.
    BackgroundThread(const EventSink& sink, WorkerSetup setup);
    // Requests come from the holders of the channel's senders, e.g. a window.
    BackgroundThread(UpdateRequestReceiver requests, const EventSink& sink, WorkerSetup setup);
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    void request_update() const;
    // Drops the request sender, as the window's state does at shutdown, and
    // waits for the thread (which ends once every sender is gone); false when
    // it did not end.
    bool stop();

private:
    void start(UpdateRequestReceiver receiver, const EventSink& sink, WorkerSetup setup);

    std::optional<UpdateRequestSender> requests_;
    std::future<void> ended_;
    std::thread thread_;
};

// Progress threads wait on the process-wide progress channel after their
// window is gone, and would take values meant for the next test. Each ends at
// its first refused post, so one value per leftover thread ends them all.
// Call with every window of the test gone.
void end_leftover_progress_threads(const capture_card::logging::RecordCapture& log);

}  // namespace quistrel::ui::testing

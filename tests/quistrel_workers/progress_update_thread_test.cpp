/*
 * Tests progress_update_thread, run on its own std::thread with a float channel's receiver and the
 * window's sink: each value received is sent as a progress command, and the loop ends when the
 * channel loses its last sender or the window refuses a command.
 */
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/channel.h"
#include "ui/progress_update_thread.h"
#include "worker_fixture.h"

namespace quistrel::ui::testing {
namespace {

using capture_card::logging::Level;
using ::testing::Contains;
using ::testing::ElementsAre;

class ProgressUpdateThreadTest : public WorkerTest {
protected:
    capture_card::Channel<float> progress = capture_card::make_channel<float>();
};

TEST_F(ProgressUpdateThreadTest, ForwardsEachValueUnchangedUntilTheChannelCloses) {
    std::thread forwarding(progress_update_thread, progress.receiver, window.sink());
    progress.sender.send(12.5F);
    progress.sender.send(1e-5F);
    // The fixture held the channel's only sender, so replacing it leaves none and the receive loop
    // ends with Disconnected.
    progress.sender = capture_card::make_channel<float>().sender;  // the last sender of the channel is gone
    forwarding.join();

    EXPECT_THAT(window.all(), ElementsAre("firmware_update_progress: 12.5", "firmware_update_progress: 1e-5"));
    EXPECT_THAT(ui_messages(Level::Info), Contains("Starting progress update thread"));
    EXPECT_THAT(ui_messages(Level::Error), ElementsAre("Channel receiver error: Disconnected"));
}

TEST_F(ProgressUpdateThreadTest, EndsWhenTheWindowIsGoneLeavingLaterValuesInTheChannel) {
    window.close();
    std::thread forwarding(progress_update_thread, progress.receiver, window.sink());
    progress.sender.send(10.0F);
    progress.sender.send(20.0F);
    forwarding.join();

    EXPECT_THAT(ui_messages(Level::Error), ElementsAre("Failed to submit command firmware_update_progress: WindowGone"));
    // Only 10.0 was taken before the refusal ended the thread, so 20.0 is still queued.
    EXPECT_EQ(*progress.receiver.try_recv(), 20.0F);
}

}  // namespace
}  // namespace quistrel::ui::testing

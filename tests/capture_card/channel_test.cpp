#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/channel.h"

namespace capture_card {
namespace {

using ::testing::UnorderedElementsAreArray;

TEST(Channel, EveryValueReachesExactlyOneOfManyReceivers) {
    constexpr int kSenders = 4;
    constexpr int kValuesPerSender = 500;
    constexpr int kReceivers = 3;
    std::vector<int> received;
    std::mutex received_mutex;
    std::vector<std::thread> threads;
    {
        auto channel = make_channel<int>();
        for (int receiver = 0; receiver < kReceivers; ++receiver) {
            threads.emplace_back([&, end = channel.receiver] {
                while (auto value = end.recv()) {
                    std::lock_guard lock(received_mutex);
                    received.push_back(*value);
                }
            });
        }
        for (int sender = 0; sender < kSenders; ++sender) {
            threads.emplace_back([sender, end = channel.sender] {
                for (int value = 0; value < kValuesPerSender; ++value) end.send(sender * kValuesPerSender + value);
            });
        }
    }  // the senders' copies are the last sending ends: receivers end when they finish
    for (auto& thread : threads) thread.join();

    std::vector<int> expected;
    for (int value = 0; value < kSenders * kValuesPerSender; ++value) expected.push_back(value);
    EXPECT_THAT(received, UnorderedElementsAreArray(expected));
}

TEST(Channel, ReportsEmptyTimeoutAndDisconnection) {
    auto channel = make_channel<float>();
    auto receiver = channel.receiver;

    EXPECT_EQ(receiver.try_recv().error(), RecvError::Empty);
    EXPECT_EQ(receiver.recv_timeout(std::chrono::milliseconds(1)).error(), RecvError::Timeout);

    EXPECT_TRUE(channel.sender.send(1.5f));
    channel = {make_channel<float>()};  // drops the last sending end of the first channel
    EXPECT_EQ(receiver.recv(), (Expected<float, RecvError>(1.5f)));
    EXPECT_EQ(receiver.recv().error(), RecvError::Disconnected);
    EXPECT_EQ(short_name(RecvError::Disconnected), "Disconnected");
}

TEST(Channel, SendingWithoutReceiversFails) {
    auto channel = make_channel<int>();
    const auto sender = channel.sender;
    channel = {make_channel<int>()};

    EXPECT_FALSE(sender.send(1));
}

}  // namespace
}  // namespace capture_card

#include <ostream>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "lib/process_state.h"
#include "lib/sdk_callbacks.h"

namespace capture_card::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

struct UpdateStateCase {
    const char* name;
    const char* status;
    const char* message;
    float percent;
    std::vector<float> sent;
    bool marks_failed;
    friend void PrintTo(const UpdateStateCase& c, std::ostream* out) { *out << c.name; }
};

class UpdateStateRecord : public BindingTest, public ::testing::WithParamInterface<UpdateStateCase> {};

TEST_P(UpdateStateRecord, ForwardsProgressAndMarksFailure) {
    const auto& given = GetParam();
    DevFwUpdateStateInfo record{};
    std::string status = given.status ? given.status : "";
    std::string message = given.message ? given.message : "";
    record.status = given.status ? status.data() : nullptr;
    record.message = given.message ? message.data() : nullptr;
    record.percent = given.percent;

    EXPECT_TRUE(on_firmware_update_state(&record));

    EXPECT_THAT(take_progress(), ElementsAreArray(given.sent));
    EXPECT_EQ(FIRMWARE_UPDATE_FAILED.load(), given.marks_failed);
}

INSTANTIATE_TEST_SUITE_P(
    Records, UpdateStateRecord,
    ::testing::Values(
        UpdateStateCase{"Programming", "Updating", "MCU firmware is updating..", 40, {20}, false},
        UpdateStateCase{"Verifying", "Updating", "MCU firmware is verifying..", 40, {70}, false},
        UpdateStateCase{"StepError", nullptr, "MCU Error:Program Fail!", 0, {}, true},
        UpdateStateCase{"FailedResult", "UpdateFailed", "The firmware update of MCU is failed.", 0, {}, true},
        UpdateStateCase{"FailedResultWithoutMessage", "UpdateFailed", nullptr, 0, {}, true},
        UpdateStateCase{"CompletedResult", "UpdateCompleted",
                        "The MCU firmware has been updated, please re-plug the device.", 100, {}, false},
        UpdateStateCase{"ErrorInOtherCase", nullptr, "MCU error:Program Fail!", 0, {}, false},
        UpdateStateCase{"BothPhaseWords", "Updating", "updating and verifying", 40, {20, 70}, false},
        UpdateStateCase{"StartWithoutMessage", "Updating initialization", nullptr, 0, {}, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(BindingTest, NullRecordsAreIgnored) {
    HDMI_INFO = "kept";
    DeviceStateInfo without_info{};

    EXPECT_TRUE(on_firmware_update_state(nullptr));
    EXPECT_TRUE(on_device_state(nullptr));
    EXPECT_TRUE(on_device_state(&without_info));

    EXPECT_EQ(HDMI_INFO, "kept");
    EXPECT_FALSE(FIRMWARE_UPDATE_FAILED.load());
    EXPECT_THAT(take_progress(), IsEmpty());
}

TEST_F(BindingTest, DeviceStateTextReplacesOnlyThisThreadsText) {
    std::string info = "[MCU_info] \xFF bytes kept";
    DeviceStateInfo record{};
    record.info = info.data();

    EXPECT_TRUE(on_device_state(&record));
    std::string seen_elsewhere = "unset";
    std::thread([&] { seen_elsewhere = HDMI_INFO; }).join();

    EXPECT_EQ(HDMI_INFO, info);
    EXPECT_EQ(seen_elsewhere, "");
}

TEST_F(BindingTest, ProgressFromManyThreadsArrivesOnceEach) {
    constexpr int kThreads = 4;
    constexpr int kReportsPerThread = 200;
    std::vector<std::thread> senders;
    for (int thread = 0; thread < kThreads; ++thread) {
        senders.emplace_back([thread] {
            std::string message = "MCU firmware is updating..";
            for (int report = 0; report < kReportsPerThread; ++report) {
                DevFwUpdateStateInfo record{};
                record.message = message.data();
                record.percent = float(thread * kReportsPerThread + report);
                on_firmware_update_state(&record);
            }
        });
    }
    for (auto& sender : senders) sender.join();

    std::vector<float> expected;
    for (int value = 0; value < kThreads * kReportsPerThread; ++value) expected.push_back(float(value) * 0.5f);
    EXPECT_THAT(take_progress(), UnorderedElementsAreArray(expected));
}

}  // namespace
}  // namespace capture_card::testing

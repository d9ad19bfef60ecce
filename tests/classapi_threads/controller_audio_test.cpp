#include <gtest/gtest.h>

#include <algorithm>

#include "controller_fixture.h"

using namespace VideoConsoleCore;
using telvoran::testing::ControllerTest;

namespace {

using Bytes = std::vector<uint8_t>;
using RegisterWrites = std::vector<std::pair<uint8_t, Bytes>>;

AudioControl audioCommand(uint8_t value) {
    AudioControl command{};
    command.auxInMute = value;
    command.hpOutMute = value;
    command.micInMute = value;
    command.hdcpEnable = value;
    command.auxInVolume = static_cast<uint8_t>(value + 10);
    command.hpOutVolume = static_cast<uint8_t>(value + 20);
    command.micInVolume = static_cast<uint8_t>(value + 30);
    return command;
}

std::vector<Bytes> audioBlocks;
bool recordAudioBlock(void* block) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    audioBlocks.emplace_back(bytes, bytes + 10);
    return true;
}

using telvoran::testing::ignoreRecord;

TEST_F(ControllerTest, AudioCommandAppliesWhatChangedInOrderThenSaves) {
    AudioControl command = audioCommand(1);
    EXPECT_TRUE(controller.parseAudioControl(&command));
    const RegisterWrites expected = {{0x1A, {1}}, {0x18, {1}}, {0x19, {1}}, {0x12, {11}}, {0x10, {21}},
                                     {0x11, {31}}, {0x0F, {1}}, {0x0E, {1}}, {0xBC, {1}}};
    EXPECT_EQ(mcuWrites(), expected);
    ASSERT_NE(core.m_audioControlBlock, nullptr);
    EXPECT_EQ(Bytes(core.m_audioControlBlock->begin(), core.m_audioControlBlock->end()),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 11, 21, 31}));

    // The caller may reuse its record: the controller kept its own copy.
    command.hpOutVolume = 22;
    mcu->clearRecords();
    EXPECT_TRUE(controller.parseAudioControl(&command));
    EXPECT_EQ(mcuWrites(), (RegisterWrites{{0x10, {22}}, {0xBC, {1}}}));

    // The same settings again: only the save request.
    mcu->clearRecords();
    EXPECT_TRUE(controller.parseAudioControl(&command));
    EXPECT_EQ(mcuWrites(), (RegisterWrites{{0xBC, {1}}}));

    // Forgetting the remembered state applies everything again.
    EXPECT_FALSE(controller.clearOldDeviceBuffer());
    mcu->clearRecords();
    EXPECT_TRUE(controller.parseAudioControl(&command));
    EXPECT_EQ(mcuWrites().size(), expected.size());
}

TEST_F(ControllerTest, AudioReadReportsTheCardsStateToTheCallback) {
    audioBlocks.clear();
    EXPECT_EQ(controller.CB_RegisterAudioInfo(&recordAudioBlock), 1);
    EXPECT_EQ(controller.CB_RegisterAudioInfo(&ignoreRecord), -1);
    AudioControl apply = audioCommand(1);
    apply.reportAfterApply = 1;
    EXPECT_TRUE(controller.parseAudioControl(&apply));
    ASSERT_EQ(audioBlocks.size(), 1u);
    // Mutes, HDCP, plug-in, video lock, then the three volumes.
    EXPECT_EQ(audioBlocks[0][7], 11);
    EXPECT_EQ(audioBlocks[0][8], 21);
    EXPECT_EQ(audioBlocks[0][9], 31);
    EXPECT_EQ(audioBlocks[0][1], 1);

    AudioControl read{};
    read.readRequest = 1;
    EXPECT_FALSE(controller.parseAudioControl(&read));
    ASSERT_EQ(audioBlocks.size(), 2u);
    EXPECT_EQ(audioBlocks[1], audioBlocks[0]);
    ASSERT_TRUE(controller.record()->lastAudioState.has_value());
    EXPECT_EQ((*controller.record()->lastAudioState)[6], 11);
}

TEST_F(ControllerTest, SelectionFindsOnlyAKnownCard) {
    SelectDeviceCommand select{"card", "SN1", "2700", "ABCD"};
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(controller.parseSelectDevice(&select));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error !! not find device\n");

    DeviceInfo known;
    known.setSerialText("SN1");
    known.setProductIdText("2700");
    known.setVendorIdText("ABCD");
    core.m_deviceMap.emplace(&known, Bytes(240));
    audioBlocks.clear();
    EXPECT_EQ(controller.CB_RegisterAudioInfo(&recordAudioBlock), 1);
    EXPECT_TRUE(controller.parseSelectDevice(&select));
    // The card's audio state and LED table are read.
    EXPECT_EQ(audioBlocks.size(), 1u);
    const auto reads = mcu->accesses();
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [](const auto& access) { return access.reg == 0xBC; }));
    core.m_deviceMap.clear();
}

} // namespace

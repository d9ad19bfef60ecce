#include <gtest/gtest.h>

#include "controller_fixture.h"

using namespace VideoConsoleCore;
using namespace std::chrono_literals;
using telvoran::testing::ControllerTest;
using telvoran::testing::SteppedClock;

namespace {

using Bytes = std::vector<uint8_t>;

LightCommand preview(uint32_t slot, uint32_t mode, std::array<uint8_t, 3> colour, uint8_t extra = 0) {
    LightCommand command{};
    command.command = 2;
    command.slot = slot;
    command.mode = mode;
    command.extra = extra;
    std::copy(colour.begin(), colour.end(), command.colour);
    return command;
}

class ControllerLightsTest : public ControllerTest {
protected:
    std::vector<Bytes> lightFlagWrites() const { return writesOf(0xB0); }

    // The data the light controller took on register 3 and 1.
    std::vector<Bytes> lightControllerData(uint8_t reg) const {
        std::vector<Bytes> data;
        for (const auto& write : mcu->lightController()->writes()) {
            if (write.reg == reg) {
                data.push_back(write.data);
            }
        }
        return data;
    }

    SteppedClock stepped;
    telvoran::platform::ScopedClock useStepped{stepped};
};

TEST_F(ControllerLightsTest, PreviewShowsTheColourAndKeepsSlotsOneToSixteen) {
    const LightCommand custom = preview(3, 1, {0x10, 0x20, 0x30}, 7);
    EXPECT_FALSE(controller.parseLightControl(const_cast<LightCommand*>(&custom)));
    const auto colours = lightControllerData(3);
    ASSERT_FALSE(colours.empty());
    // Five LEDs of the colour in the controller's order.
    EXPECT_EQ(colours[0], (Bytes{15, 0x10, 0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x30, 0x20, 0x10,
                                 0x30, 0x20}));
    EXPECT_EQ(lightControllerData(1), (std::vector<Bytes>{{1}, {1}}));
    const LedParameterEntry& slot = controller.record()->ledTable[2];
    EXPECT_EQ(slot.effect, 1);
    EXPECT_EQ(Bytes(slot.colors, slot.colors + 3), (Bytes{0x10, 0x30, 0x20}));
    EXPECT_EQ(slot.extra, 7);

    // An effect of its own shows no colour; slots 0 and 17 show the light
    // but never touch the table.
    const auto table = controller.record()->ledTable;
    for (const uint32_t outside : {0u, 17u, 0xFFFFFFFFu}) {
        mcu->lightController()->clearWrites();
        LightCommand effect = preview(outside, 5, {1, 2, 3});
        EXPECT_FALSE(controller.parseLightControl(&effect));
        EXPECT_TRUE(lightControllerData(3).empty());
        EXPECT_EQ(lightControllerData(1), (std::vector<Bytes>{{5}, {1}}));
        EXPECT_EQ(0, std::memcmp(&controller.record()->ledTable, &table, sizeof table));
    }
}

TEST_F(ControllerLightsTest, TheStopPreviewPulseComesOnce4500MsAfterTheLastPreview) {
    LightCommand first = preview(1, 1, {1, 2, 3});
    EXPECT_FALSE(controller.parseLightControl(&first));
    ASSERT_TRUE(stepped.waiterUntil(stepped.now() + 4500ms));
    stepped.advance(1s);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(lightFlagWrites().empty());

    // A second preview cancels the first timer and starts its own.
    LightCommand second = preview(2, 1, {4, 5, 6});
    EXPECT_FALSE(controller.parseLightControl(&second));
    const auto lastPreview = stepped.now();
    ASSERT_TRUE(stepped.waiterUntil(lastPreview + 4500ms));
    stepped.advance(4499ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(lightFlagWrites().empty());

    stepped.advance(1ms);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (lightFlagWrites().size() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    // The flag goes up and, 500 ms later, down again; only once.
    EXPECT_EQ(lightFlagWrites(), (std::vector<Bytes>{{1}, {0}}));
    EXPECT_EQ(stepped.now() - lastPreview, 5000ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(lightFlagWrites().size(), 2u);
}

TEST_F(ControllerLightsTest, ExitStopsAWaitingTimerWithoutAPulse) {
    LightCommand command = preview(1, 1, {1, 2, 3});
    EXPECT_FALSE(controller.parseLightControl(&command));
    ASSERT_TRUE(stepped.waiterUntil(stepped.now() + 4500ms));
    EXPECT_EQ(controller.exit(), 1);
    stepped.advance(10s);
    EXPECT_TRUE(lightFlagWrites().empty());
}

TEST_F(ControllerLightsTest, SaveResetClearAndReadBracketTheTableWorkWithTheFlag) {
    // A preview fills slot 4; a save stores the controller's table.
    LightCommand custom = preview(4, 3, {0xAA, 0xBB, 0xCC}, 9);
    controller.parseLightControl(&custom);
    controller.exit();
    mcu->clearRecords();
    LightCommand save{};
    save.command = 2;
    save.saveRequest = 1;
    EXPECT_FALSE(controller.parseLightControl(&save));
    const auto stored = mcu->ledParameterTable();
    EXPECT_EQ(Bytes(stored.begin() + 15, stored.begin() + 20), (Bytes{3, 0xAA, 0xCC, 0xBB, 9}));
    EXPECT_EQ(lightFlagWrites(), (std::vector<Bytes>{{1}, {0}}));

    // A reset writes the default table and reads it back into the copy.
    mcu->clearRecords();
    LightCommand reset{};
    reset.command = 1;
    reset.saveRequest = 1;
    EXPECT_FALSE(controller.parseLightControl(&reset));
    EXPECT_EQ(lightFlagWrites(), (std::vector<Bytes>{{1}, {0}}));
    EXPECT_EQ(0, std::memcmp(&controller.record()->ledTable, &kDefaultLedParameterTable, 14 * 5));

    // Without a save request a clear does nothing.
    mcu->clearRecords();
    LightCommand clear{};
    EXPECT_FALSE(controller.parseLightControl(&clear));
    EXPECT_TRUE(mcuWrites().empty());

    LightCommand read{};
    read.command = 2;
    read.readRequest = 1;
    EXPECT_TRUE(controller.parseLightControl(&read));
    EXPECT_EQ(lightFlagWrites(), (std::vector<Bytes>{{1}, {0}}));
}

} // namespace

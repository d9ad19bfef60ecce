// The update light while a bridge flash update streams its chunks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "burst_support.h"
#include "flash/burst_modes.h"
#include "support/sim_card_fixture.h"

namespace {

using namespace VideoConsoleCore;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Writes = std::vector<std::vector<uint8_t>>;

// Fixture for the update light during burst writes: a simulated card with a recording device on
// its I2C bus, and core settings under which the tests below see the light written.
class BurstBlink : public telvoran::testing::SimCardTest {
protected:
    void SetUp() override {
        card = attachAndSelect();
        card->attachI2cDevice(0x1A, mcu);
        core.m_deviceType = 14;
        core.m_updateState.store(kUpdating);
        core.m_burstBlink.store(1);
        // Three whole chunks, since each report gives m_flashDataBufferLength minus 4 bytes to
        // data.
        image.assign(3 * (core.m_flashDataBufferLength - 4), 0x33);
    }

    // One three-chunk write; the chunks take no time on the virtual clock.
    void writeThreeChunks() {
        const auto length = static_cast<uint32_t>(image.size());
        ASSERT_TRUE(core.flashAccess(AP_FLASH_BURST_LATER, 1, 0x100000, length, nullptr));
        // Zero means no byte of the range was left unsent.
        ASSERT_EQ(core.burstFlashAccess(kBurstWrite, length, image, 0, nullptr), 0u);
    }

    std::shared_ptr<telvoran::sim::SimCard> card;
    std::shared_ptr<telvoran::testing::WriteRecorder> mcu = std::make_shared<telvoran::testing::WriteRecorder>();
    std::vector<uint8_t> image;
};

TEST_F(BurstBlink, TogglesNoFasterThanThePeriodRoundedUpTo400Ms) {
    // A period of 401 ms rounds up to the next multiple of 400.
    core.m_updateLights[0] = {0x81, 401};  // gate 800 ms

    // One millisecond past the gate, so this write toggles.
    clock.advance(801ms);
    writeThreeChunks();
    EXPECT_EQ(mcu->writes(), (Writes{{0xC8, 0x81}})) << "one toggle per gate, however many chunks";

    clock.advance(800ms);
    writeThreeChunks();
    EXPECT_EQ(mcu->writes().size(), 1u) << "exactly the gate is not enough";

    // Now 801 ms have passed since the last toggle, so the light toggles again and the second byte
    // written differs from the first.
    clock.advance(1ms);
    writeThreeChunks();
    EXPECT_EQ(mcu->writes(), (Writes{{0xC8, 0x81}, {0xC8, 0x83}}));
}

TEST_F(BurstBlink, SteadyLightIsWrittenOnce) {
    // Period 0 keeps the light steady: its value goes out once and not again on later writes.
    core.m_updateLights[0] = {0x82, 0};
    writeThreeChunks();
    writeThreeChunks();
    EXPECT_EQ(mcu->writes(), (Writes{{0xC8, 0x82}}));
}

TEST_F(BurstBlink, DarkOutsideABridgeUpdateOrWithoutAGpioLight) {
    struct Case {
        uint8_t deviceType;
        uint32_t updateState;
        uint8_t burstBlink;
    };
    // Under SetUp's settings this steady light would be written once, so any write in the cases
    // below would show.
    core.m_updateLights[0] = {0x81, 0};
    // Each case changes only one of device type, update state or blink flag from SetUp's values.
    for (const Case& c : {Case{16, kUpdating, 1}, Case{6, kUpdating, 1}, Case{14, kIdle, 1}, Case{14, kUpdating, 0}}) {
        core.m_deviceType = c.deviceType;
        core.m_updateState.store(c.updateState);
        core.m_burstBlink.store(c.burstBlink);
        writeThreeChunks();
    }
    EXPECT_TRUE(mcu->writes().empty());
}

} // namespace

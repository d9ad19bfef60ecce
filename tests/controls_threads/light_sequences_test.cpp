#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "sim/sim_microcontroller.h"
#include "support/sim_card_fixture.h"

namespace {

class LightSequences : public telvoran::testing::SimCardTest {};

// The light controller pairs each command with the data write after it: a
// colour preview and a light mode on two threads (the class interface's
// call and its stop-preview thread), with register traffic beside them,
// must each reach it whole.
TEST_F(LightSequences, NoOtherWriteFallsInsideAPreviewOrALightMode) {
    const auto card = attachAndSelect();
    card->setTracing(false);
    const auto controller = card->microcontroller()->lightController();

    constexpr int kRounds = 100;
    std::atomic<int> failed{0};
    std::thread modes([&] {
        for (int i = 0; i < kRounds; ++i) {
            core.Apply_Light_Mode(6);
            uint8_t flag = static_cast<uint8_t>(i & 1);
            if (!core.Led_Update_Flag(0, &flag)) {
                ++failed;
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        if (!core.Write_Light_Colors(std::array<uint8_t, 16>{15, 1, 2, 3})) {
            ++failed;
        }
        uint8_t volume = 0;
        if (!core.Audio_HP_Out_Volume(1, &volume)) {
            ++failed;
        }
    }
    modes.join();
    EXPECT_EQ(failed.load(), 0);

    // Each sequence starts with a command on register 0; its length tells
    // which one it is.
    const auto writes = controller->writes();
    size_t at = 0;
    int previews = 0;
    int lightModes = 0;
    while (at < writes.size()) {
        ASSERT_EQ(writes[at].reg, 0) << "write " << at;
        if (writes[at].data == std::vector<uint8_t>{0x81, 0x60}) {
            ASSERT_LE(at + 6, writes.size());
            EXPECT_EQ(writes[at + 1].reg, 3);
            EXPECT_EQ(writes[at + 2].data, (std::vector<uint8_t>{0x80, 0x21}));
            EXPECT_EQ(writes[at + 3].data, (std::vector<uint8_t>{1, 1}));
            EXPECT_EQ(writes[at + 4].data, (std::vector<uint8_t>{0x80, 0x2F}));
            EXPECT_EQ(writes[at + 5].data, (std::vector<uint8_t>{1, 1}));
            at += 6;
            ++previews;
        } else {
            ASSERT_LE(at + 4, writes.size());
            EXPECT_EQ(writes[at].data, (std::vector<uint8_t>{0x80, 0x21}));
            EXPECT_EQ(writes[at + 1].data, std::vector<uint8_t>{6});
            EXPECT_EQ(writes[at + 2].data, (std::vector<uint8_t>{0x80, 0x2F}));
            EXPECT_EQ(writes[at + 3].data, std::vector<uint8_t>{1});
            at += 4;
            ++lightModes;
        }
    }
    EXPECT_EQ(previews, kRounds);
    EXPECT_EQ(lightModes, kRounds);
    EXPECT_EQ(card->memoryWord(0x3FF0000), 0x80000001u);
}

} // namespace

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "sim/i2c_bus.h"
#include "support/sim_card_fixture.h"

namespace {

using namespace VideoConsoleCore;

class ConcurrentExchanges : public telvoran::testing::SimCardTest {};

// The primitives share one set of report buffers; the device lock keeps
// each request with its own answer.
TEST_F(ConcurrentExchanges, ThreadsNeverGetEachOthersAnswers) {
    const auto card = attachAndSelect();
    card->setTracing(false);
    auto registers = std::make_shared<telvoran::sim::RegisterFileDevice>();
    registers->setRegister(0xA0, 0x0E);
    registers->setRegister(0xA1, 0x07);
    card->attachI2cDevice(0x1A, registers);
    card->setMemoryWord(0x3FF0000, 0x5A5A1234);

    constexpr int kRounds = 2000;
    std::atomic<int> wrong{0};
    auto readRegister = [&](uint8_t reg, uint8_t expected) {
        for (int i = 0; i < kRounds; ++i) {
            std::array<uint8_t, 4> data{reg};
            if (!core.AccessIicData(kIicModeRead, 0x1A, 1, data.data(), 1) || data[1] != expected) {
                ++wrong;
            }
        }
    };
    std::thread first(readRegister, uint8_t{0xA0}, uint8_t{0x0E});
    std::thread second(readRegister, uint8_t{0xA1}, uint8_t{0x07});
    for (int i = 0; i < kRounds; ++i) {
        uint32_t word = 0;
        if (!core.memoryWordAccess(kMemoryWordRead, 0x3FF0000, &word) || word != 0x5A5A1234) {
            ++wrong;
        }
    }
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

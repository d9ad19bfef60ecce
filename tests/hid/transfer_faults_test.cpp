#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "sim/i2c_bus.h"
#include "support/sim_card_fixture.h"

namespace {

using namespace VideoConsoleCore;
using namespace std::chrono_literals;

class TransferFaults : public telvoran::testing::SimCardTest {
protected:
    void SetUp() override {
        card = attachAndSelect();
        auto registers = std::make_shared<telvoran::sim::RegisterFileDevice>();
        registers->setRegister(0xA0, 0x0E);
        card->attachI2cDevice(0x1A, registers);
    }

    bool readRegister(std::array<uint8_t, 4>& data) {
        data = {0xA0, 0x77};
        return core.AccessIicData(kIicModeRead, 0x1A, 1, data.data(), 1);
    }

    std::shared_ptr<telvoran::sim::SimCard> card;
};

TEST_F(TransferFaults, OneFailedExchangeFailsItsPrimitiveOnly) {
    for (const uint64_t failing : {1u, 2u}) {
        card->clearTrace();
        card->failExchange(card->exchangeCount() + failing);
        std::array<uint8_t, 4> data{};
        EXPECT_FALSE(readRegister(data)) << "exchange " << failing;
        EXPECT_EQ(data[0], 0xA0) << "nothing is copied back";
        EXPECT_EQ(card->trace().size(), failing) << "nothing is sent after the failed report";
        EXPECT_TRUE(readRegister(data));
        EXPECT_EQ(data[1], 0x0E);
    }
}

TEST_F(TransferFaults, EveryExchangeOfOneCodeFails) {
    card->failCommandCode(0x07);
    std::array<uint8_t, 4> data{};
    EXPECT_FALSE(readRegister(data));
    EXPECT_FALSE(readRegister(data));
    uint32_t word = 0;
    EXPECT_TRUE(core.memoryWordAccess(kMemoryWordRead, 0, &word));
}

TEST_F(TransferFaults, CardThatStopsAnsweringTimesOutOnTheLibraryClock) {
    card->stopAnswering(true);
    const auto before = clock.elapsed();
    uint32_t word = 0;
    std::array<uint8_t, 4> data{};
    EXPECT_FALSE(core.memoryWordAccess(kMemoryWordRead, 0, &word));
    EXPECT_FALSE(readRegister(data));
    EXPECT_EQ(clock.elapsed() - before, 2s) << "one timed-out exchange each, then the primitive gives up";

    card->stopAnswering(false);
    EXPECT_TRUE(readRegister(data));
}

TEST_F(TransferFaults, VanishedCardFailsEveryLaterExchangeAndLeavesTheBus) {
    card->vanishAfter(card->exchangeCount() + 1);
    std::array<uint8_t, 4> data{};
    EXPECT_FALSE(readRegister(data));
    EXPECT_FALSE(readRegister(data));
    uint8_t level = 0;
    EXPECT_FALSE(core.gpioAccess(AP_GPIO_WRITE, 1, &level));
    EXPECT_TRUE(telvoran::sim::SimBus::instance().interfacePaths().empty());
}

TEST_F(TransferFaults, UnpluggedCardFailsOpenHandles) {
    telvoran::sim::SimBus::instance().detach(card);
    std::array<uint8_t, 4> data{};
    EXPECT_FALSE(readRegister(data));
    EXPECT_TRUE(card->trace().empty());
}

} // namespace

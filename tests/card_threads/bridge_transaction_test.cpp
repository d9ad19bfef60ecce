/*
 * Checks that a bridge transaction cannot be split by register reads from another thread. A second
 * thread runs 1200 mcuRegRead(0xA0) calls while the main thread runs 300 bridge reads, each made
 * to poll busy twice. Both threads count wrong results in one atomic counter. Afterwards the
 * microcontroller's access record is scanned: between a frame write and the data read that ends
 * it, only status polls may appear.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "sim/sim_microcontroller.h"
#include "support/sim_card_fixture.h"

namespace {

using telvoran::sim::SimMicrocontroller;

class BridgeTransactions : public telvoran::testing::SimCardTest {};

// A bridge transaction is a frame, status polls and a data read; another
// thread's register reads must not fall between them.
TEST_F(BridgeTransactions, NoOtherExchangeFallsInsideATransaction) {
    const auto card = attachAndSelect();
    // The card's own trace is off; the check below uses the microcontroller's access record
    // instead.
    card->setTracing(false);
    const auto mcu = card->microcontroller();
    // Two busy polls per transaction widen the span in which a foreign read could slip in.
    mcu->setBridgeBusyReads(2);

    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        for (int i = 0; i < kRounds * 4; ++i) {
            uint8_t value = 0;
            if (!core.mcuRegRead(0xA0, &value) || value != 0x0E) {
                ++wrong;
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        std::array<uint8_t, 2> codec{};
        const bool read = core.MCU_I2C_Bridge_Read(1, 0x34, 0xFE, 1, codec.data(), 2);
        if (!read || codec != std::array<uint8_t, 2>{0x10, 0xEC}) {
            ++wrong;
        }
    }
    reader.join();
    EXPECT_EQ(wrong.load(), 0);

    bool inside = false;
    int interleaved = 0;
    // `inside` is set by a frame write and cleared by the data read. Any other register except a
    // status poll seen while it is set counts as interleaved.
    for (const auto& access : mcu->accesses()) {
        if (access.reg == SimMicrocontroller::kBridgeFrame) {
            inside = true;
        } else if (access.reg == SimMicrocontroller::kBridgeData) {
            inside = false;
        } else if (inside && access.reg != SimMicrocontroller::kBridgeStatus) {
            ++interleaved;
        }
    }
    EXPECT_EQ(interleaved, 0);
}

} // namespace

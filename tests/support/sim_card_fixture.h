#pragma once
// Tests against a simulated card: attach one, find it with the library's
// HID search and set up the core object as device selection does, so that
// the transfer primitives run against it for real.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/video_console_core.h"
#include "hid/hid_device_search.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"

namespace telvoran::testing {

// Searches for `card` and makes it the selected HID interface of `core`,
// with the three report buffers sized. False when any step fails.
inline bool selectSimulatedCard(VideoConsoleCore::VideoConsoleCoreImp& core, const sim::SimCard& card) {
    using namespace VideoConsoleCore;
    const sim::CardIdentity& identity = card.identity();
    if (!setHidSearchTarget(identity.vendorId, identity.productId, identity.serial)) {
        return false;
    }
    std::vector<HidDeviceRecord> records;
    uint32_t count = 0;
    if (!findKnownHidDevices(records, count) || g_SelectedHidIndex == kNoHidIndex) {
        return false;
    }
    core.adoptHidDevice(std::move(records[g_SelectedHidIndex]));
    core.m_hidFound = 1;
    return core.setupReportBuffers();
}

class SimCardTest : public ::testing::Test {
protected:
    void TearDown() override { sim::SimBus::instance().detachAll(); }

    // Attaches a card and selects it; the card's trace starts empty.
    std::shared_ptr<sim::SimCard> attachAndSelect(sim::SimCardConfig config = {}) {
        auto card = sim::SimBus::instance().attach(std::move(config));
        EXPECT_NE(card, nullptr);
        if (card == nullptr || !selectSimulatedCard(core, *card)) {
            ADD_FAILURE() << "the simulated card could not be selected";
            return card;
        }
        card->clearTrace();
        return card;
    }

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    VideoConsoleCore::VideoConsoleCoreImp core;
};

} // namespace telvoran::testing

// Alone in its program: the models named in the environment are plugged in
// at the first use of the HID backend, once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "backends/backend_choice.h"
#include "sim/sim_bus.h"
#include "support/debug_capture.h"

namespace {

using telvoran::sim::SimBus;

TEST(SimulatedCardsFromEnvironment, EachNamedModelIsPluggedInOnceAtFirstUse) {
    telvoran::testing::DebugCapture debug;
    ASSERT_EQ(setenv("TELVORAN_SIMULATED_CARDS", " TARN@0e.07.80.0202, PELL ,NOPE,TARN@0e.06.80,", 1), 0);
    auto& backend = telvoran::backends::hidBackend();
    EXPECT_EQ(&backend, static_cast<telvoran::platform::HidBackend*>(&SimBus::instance()));
    EXPECT_EQ(backend.interfacePaths().size(), 2u);
    telvoran::backends::hidBackend();
    const auto cards = SimBus::instance().cards();
    ASSERT_EQ(cards.size(), 2u) << "a second use plugs in nothing more";

    std::set<std::string> serials;
    const uint16_t products[] = {0x2700, 0x2701};
    // The version named, else one below what the updater ships, so that it
    // offers an update.
    const uint8_t mcuVersionBytes[] = {0x07, 0x03};
    for (size_t i = 0; i < cards.size(); ++i) {
        const auto& identity = cards[i]->identity();
        EXPECT_EQ(identity.vendorId, 0xABCD);
        EXPECT_EQ(identity.productId, products[i]);
        EXPECT_EQ(identity.portSpeed, telvoran::sim::UsbPortSpeed::Super);
        ASSERT_NE(cards[i]->microcontroller(), nullptr);
        EXPECT_EQ(cards[i]->microcontroller()->firmwareVersion().version, mcuVersionBytes[i]);
        serials.insert(identity.serial);
    }
    EXPECT_EQ(serials.size(), 2u);
    EXPECT_NE(debug.text().find("Unknown simulated card model: NOPE\n"), std::string::npos) << debug.text();
    EXPECT_NE(debug.text().find("Simulated card TARN: \"0e.06.80\" is not a microcontroller version such as "
                                "0e.07.80.0202\n"),
              std::string::npos)
        << debug.text();
}

} // namespace

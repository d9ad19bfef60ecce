#pragma once
// Simulated cards of the supported vendor for the discovery tests.
#include <string>

#include "sim/sim_card.h"

namespace telvoran::testing {

inline sim::SimCardConfig cardConfig(uint16_t productId, std::string serial) {
    sim::SimCardConfig config;
    config.identity.vendorId = 0xABCD;
    config.identity.productId = productId;
    config.identity.serial = std::move(serial);
    config.identity.description = "Orvalt capture";
    return config;
}

} // namespace telvoran::testing

#pragma once
// The card models the environment can name at run time.
#include <optional>
#include <string_view>

#include "sim/sim_card.h"

namespace telvoran::sim {

// The microcontroller firmware the updater ships for a model: TARN
// "0e.07.80.0202ff", PELL "0d.04.80.0002ff". Nothing for an unknown name.
std::optional<McuFirmwareVersion> shippedMcuFirmware(std::string_view name);

// TARN (product 2700) and PELL (product 2701), vendor ABCD, on a
// super-speed port with the default report layout, running microcontroller
// firmware one version below the shipped one, so that the updater offers
// an update. `ordinal` numbers the cards of the process from 1 and makes
// each serial unique. Nothing for an unknown name.
std::optional<SimCardConfig> modelConfig(std::string_view name, unsigned ordinal);

} // namespace telvoran::sim

#pragma once
// The card models the environment can name at run time.
#include <optional>
#include <string>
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

// A microcontroller version as the card reports it, "0e.07.80.0202ff", or
// without its last byte, "0e.07.80.0202", which then is `lastByte`. Either
// letter case. Nothing for any other text.
std::optional<McuFirmwareVersion> parseMcuFirmwareVersion(std::string_view text, uint8_t lastByte);

// The card one entry of TELVORAN_SIMULATED_CARDS names: a model as for
// modelConfig, optionally followed by "@" and the version its
// microcontroller runs (TARN@0e.07.80.0202 is a TARN card that already runs
// the shipped image). Nothing, with the reason in `error`, for an unknown
// model or a version that does not read.
std::optional<SimCardConfig> namedCardConfig(std::string_view entry, unsigned ordinal, std::string& error);

} // namespace telvoran::sim

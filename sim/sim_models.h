#pragma once
// The card models the environment can name at run time.
#include <optional>
#include <string_view>

#include "sim/sim_card.h"

namespace telvoran::sim {

// TARN (product 2700) and PELL (product 2701), vendor ABCD, on a
// super-speed port with the default report layout. `ordinal` numbers the
// cards of the process from 1 and makes each serial unique. Nothing for an
// unknown name.
std::optional<SimCardConfig> modelConfig(std::string_view name, unsigned ordinal);

} // namespace telvoran::sim

#pragma once
// Faults a test can inject into a simulated card. Exchanges are counted
// from 1 across both directions.
#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace telvoran::sim {

struct FaultPlan {
    // This one exchange fails (once).
    std::optional<uint64_t> failExchangeNumber;
    // This one exchange is carried out, then answered as failed (once): the
    // card keeps what it did, the host learns only of a failure.
    std::optional<uint64_t> carryOutThenFailExchangeNumber;
    // Every exchange of these command codes fails (see bridge_commands.h;
    // flash data reports count as 0x10 written and 0x11 read).
    std::set<uint8_t> failedCommandCodes;
    // After this many exchanges the card is gone: it leaves the bus and
    // every later exchange fails.
    std::optional<uint64_t> vanishAfter;
    // The card takes no report and gives none: exchanges time out.
    bool stopAnswering = false;
    // Flash address -> bits flipped in what a flash read gives back.
    std::map<uint32_t, uint8_t> flashReadCorruption;
    // The same for the next flash read that covers the address only.
    std::map<uint32_t, uint8_t> flashReadCorruptionOnce;
    // Memory word address -> bits flipped in the next read of that word
    // only.
    std::map<uint32_t, uint32_t> memoryReadCorruptionOnce;
};

} // namespace telvoran::sim

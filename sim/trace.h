#pragma once
// What went over the wire between the host and a simulated card.
#include <cstdint>
#include <string>
#include <vector>

namespace telvoran::sim {

enum class TraceDirection : uint8_t { Output, Input };

struct TraceEntry {
    uint64_t number = 0;  // the exchange's number, from 1
    TraceDirection direction = TraceDirection::Output;
    uint8_t reportId = 0;
    // Output: the bytes sent. Input: the length as the host declared it.
    uint32_t declaredLength = 0;
    // Output: the report as sent. Input: the report given back, empty when
    // the read failed.
    std::vector<uint8_t> bytes;
    bool succeeded = false;
    // Why the card refused or failed the exchange; empty when it succeeded.
    std::string failure;
};

} // namespace telvoran::sim

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace capture_card {

// SHA-256, fed in pieces of any size. The build records the digest of each
// image it ships, and the updater takes the same digest before it hands an
// image to the SDK.
class Sha256 {
public:
    Sha256();

    void update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent.
    std::string hex_digest();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t block_used_ = 0;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace capture_card

#pragma once
// A digest of a firmware image, taken when the file is accepted and
// compared at the update start, so that the bytes written are the bytes
// that passed the checks even when the file changed in between.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace telvoran::firmware {

using ImageDigest = std::array<uint8_t, 32>;

// SHA-256 of `data`, by libcrypto; nothing when libcrypto could not take
// it (it could not allocate), which no image may then pass for.
std::optional<ImageDigest> imageDigest(std::span<const uint8_t> data);

} // namespace telvoran::firmware

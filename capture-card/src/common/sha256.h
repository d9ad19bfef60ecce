#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace capture_card {

// libcrypto's SHA-256, fed in pieces of any size. The build records the
// digest of each image it ships, and the updater takes the same digest
// before it hands an image to the SDK.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lower-case hexadecimal digits, or nothing when
    // libcrypto failed at any step; the object is spent.
    std::optional<std::string> hex_digest();

private:
    struct FreeContext {
        void operator()(evp_md_ctx_st* context) const;
    };

    std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
    bool failed_ = false;
};

}  // namespace capture_card

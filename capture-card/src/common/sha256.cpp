/*
 * Wraps a libcrypto digest context. The constructor starts SHA-256, update feeds it, and
 * hex_digest finishes it. failed_ records any failing step, so later updates are skipped and the
 * digest comes back empty.
 */
#include "common/sha256.h"

#include <array>
#include <string_view>

#include <openssl/evp.h>

namespace capture_card {

void Sha256::FreeContext::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    failed_ = context_ == nullptr || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (failed_ || bytes.empty()) return;
    failed_ = EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1;
}

std::optional<std::string> Sha256::hex_digest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const bool finished = !failed_ && EVP_DigestFinal_ex(context_.get(), digest.data(), &length) == 1 && length == 32;
    // Set even on success, because a finished context cannot be finished again: a second
    // hex_digest returns nothing.
    failed_ = true;
    if (!finished) return std::nullopt;
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so the byte 0xA7 becomes "a7".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0xF];
    }
    return hex;
}

}  // namespace capture_card

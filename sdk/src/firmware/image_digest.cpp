// libcrypto's SHA-256: it uses the processor's SHA instructions where there
// are any, which matters for images of 8 MiB hashed twice an update.
#include "firmware/image_digest.h"

#include <openssl/evp.h>

namespace telvoran::firmware {

std::optional<ImageDigest> imageDigest(std::span<const uint8_t> data) {
    ImageDigest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

} // namespace telvoran::firmware

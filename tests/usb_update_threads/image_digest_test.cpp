// The digest that ties an update start to the image accepted before it:
// known SHA-256 answers, so that a start compares real digests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/image_digest.h"

namespace {

std::string hex(const telvoran::firmware::ImageDigest& digest) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

TEST(ImageDigest, KnownSha256Answers) {
    std::vector<uint8_t> pattern(1u << 20);  // 1 MiB of i % 251
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>(i % 251);
    }
    const std::vector<uint8_t> abc = {'a', 'b', 'c'};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"1 MiB pattern", pattern, "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto digest = telvoran::firmware::imageDigest(row.bytes);
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(hex(*digest), row.digest);
    }
}

} // namespace

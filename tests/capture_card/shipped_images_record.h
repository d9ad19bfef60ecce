#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/sha256.h"
#include "lib/shipped_images.h"

namespace capture_card::testing {

// Records the named images as they now lie in folder, as the build records
// the images it ships.
inline void record_shipped_images(const std::filesystem::path& folder, std::initializer_list<std::string_view> names) {
    std::string record;
    for (const auto name : names) {
        std::ifstream file(folder / name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        Sha256 digest;
        digest.update(bytes);
        record += shipped_image_line(name, bytes.size(), digest.hex_digest().value_or(""));
    }
    std::ofstream(folder / shipped_images_record_name, std::ios::binary) << record;
}

}  // namespace capture_card::testing

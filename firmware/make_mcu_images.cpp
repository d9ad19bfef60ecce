// Writes the microcontroller application images the updater ships. Their
// content is our own filler; what matters to the system are the version
// bytes: version at 0x800, device type at 0x801, codec id and the rest of
// the version at 0x808 to 0x80B.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_file.h"

#include "common/sha256.h"
#include "lib/shipped_images.h"

namespace {

struct ShippedImage {
    const char* fileName;
    size_t size;
    uint8_t deviceType;
    uint8_t version;
    std::array<uint8_t, 4> codecAndRest;
    uint32_t seed;
};

constexpr ShippedImage kImages[] = {
    {"QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin", 61440, 0x0E, 0x07, {0x80, 0x02, 0x02, 0xFF}, 0x54524E31},
    {"QuenmarPELL_MM32_APP_v0D.04.80.0002_20211110.bin", 53248, 0x0D, 0x04, {0x80, 0x00, 0x02, 0xFF}, 0x50454C31},
};

std::vector<uint8_t> buildImage(const ShippedImage& spec) {
    std::vector<uint8_t> image = image_file::filler(spec.size, spec.seed);
    image[0x800] = spec.version;
    image[0x801] = spec.deviceType;
    for (size_t i = 0; i < spec.codecAndRest.size(); ++i) {
        image[0x808 + i] = spec.codecAndRest[i];
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = image_file::output_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    // The updater checks each image against this record before writing it.
    std::string record;
    for (const auto& spec : kImages) {
        const auto image = buildImage(spec);
        if (!image_file::write(*folder / spec.fileName, image)) {
            return 1;
        }
        capture_card::Sha256 digest;
        digest.update(image);
        const auto hex = digest.hex_digest();
        if (!hex) {
            std::fprintf(stderr, "cannot take the digest of %s\n", spec.fileName);
            return 1;
        }
        record += capture_card::shipped_image_line(spec.fileName, image.size(), *hex);
    }
    const auto recordPath = *folder / capture_card::shipped_images_record_name;
    std::ofstream out(recordPath, std::ios::binary | std::ios::trunc);
    out << record;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", recordPath.c_str());
        return 1;
    }
    return 0;
}

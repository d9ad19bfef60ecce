#pragma once
// What the build's image generators share: filler content that is the same
// at every build, and writing an image out.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace image_file {

// `size` bytes of xorshift output from `seed`: the same image at every
// build, with no run of equal bytes that could hide a misplaced write.
inline std::vector<uint8_t> filler(size_t size, uint32_t seed) {
    std::vector<uint8_t> image(size);
    uint32_t state = seed;
    for (auto& byte : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return image;
}

// The one argument, the folder the images go to, made when missing; nullopt,
// with the usage on standard error, for any other command line.
inline std::optional<std::filesystem::path> output_folder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return std::nullopt;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

// Writes `image` to `path`, replacing it; says why on standard error and
// returns false when it cannot.
inline bool write(const std::filesystem::path& path, const std::vector<uint8_t>& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace image_file

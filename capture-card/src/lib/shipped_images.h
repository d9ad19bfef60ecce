#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The record of the firmware images the updater ships: the build writes one
// line per image, with its size and SHA-256 digest, into a file that ships
// beside the images. The image format has no checksum of its own, so only
// this record tells a damaged or cut image from the one that was shipped.
namespace capture_card {

inline constexpr std::string_view shipped_images_record_name = "firmware_images.txt";

// "<size> <sha256 in lower-case hex> <file name>\n"
std::string shipped_image_line(std::string_view file_name, std::uintmax_t size, std::string_view sha256);

// Why the image named file_name in folder is not the one the record in that
// folder lists (no record, not listed, another size, another digest, not a
// readable regular file); nothing when it is. Names only the file, never
// the folder.
std::optional<std::string> check_shipped_image(const std::filesystem::path& folder, std::string_view file_name);

}  // namespace capture_card

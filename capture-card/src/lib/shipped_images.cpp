#include "lib/shipped_images.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/sha256.h"

namespace capture_card {
namespace {

// Two lines per model fit many times over; anything larger is not ours.
constexpr std::uintmax_t kLargestRecord = 64 * 1024;
// Larger than any image the SDK accepts.
constexpr std::uintmax_t kLargestImage = 1024 * 1024;

struct ShippedImage {
    std::uintmax_t size = 0;
    std::string sha256;
};

std::string quoted(std::string_view file_name) { return "\"" + std::string(file_name) + "\""; }

// The size of a regular file that is not too large, else why not.
std::optional<std::uintmax_t> regular_file_size(const std::filesystem::path& path, std::uintmax_t largest) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > largest) return std::nullopt;
    return size;
}

std::optional<std::string> read_record(const std::filesystem::path& folder) {
    const auto path = folder / shipped_images_record_name;
    if (!regular_file_size(path, kLargestRecord)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) return std::nullopt;
    return text.str();
}

std::optional<ShippedImage> parse_line(std::string_view line, std::string_view file_name) {
    const auto first_blank = line.find(' ');
    if (first_blank == std::string_view::npos) return std::nullopt;
    const auto second_blank = line.find(' ', first_blank + 1);
    if (second_blank == std::string_view::npos || line.substr(second_blank + 1) != file_name) return std::nullopt;
    ShippedImage image;
    const auto size_text = line.substr(0, first_blank);
    const auto [end, error] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), image.size);
    if (error != std::errc{} || end != size_text.data() + size_text.size()) return std::nullopt;
    image.sha256 = std::string(line.substr(first_blank + 1, second_blank - first_blank - 1));
    return image;
}

std::optional<ShippedImage> find_image(std::string_view record, std::string_view file_name) {
    while (!record.empty()) {
        const auto end = record.find('\n');
        if (auto image = parse_line(record.substr(0, end), file_name)) return image;
        if (end == std::string_view::npos) break;
        record.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The digest of at most `limit` bytes of the file: a file that grows while
// it is read cannot keep the reader.
std::optional<std::string> sha256_of_file(const std::filesystem::path& path, std::uintmax_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    Sha256 digest;
    std::array<char, 4096> chunk{};
    for (std::uintmax_t left = limit; left > 0;) {
        const auto wanted = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, chunk.size()));
        file.read(chunk.data(), wanted);
        const auto got = file.gcount();
        if (got <= 0) break;
        digest.update({reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::size_t>(got)});
        left -= static_cast<std::uintmax_t>(got);
    }
    if (file.bad()) return std::nullopt;
    return digest.hex_digest();
}

}  // namespace

std::string shipped_image_line(std::string_view file_name, std::uintmax_t size, std::string_view sha256) {
    return std::to_string(size) + " " + std::string(sha256) + " " + std::string(file_name) + "\n";
}

std::optional<std::string> check_shipped_image(const std::filesystem::path& folder, std::string_view file_name) {
    const auto record = read_record(folder);
    if (!record) return std::string(shipped_images_record_name) + " is missing or unreadable";
    const auto shipped = find_image(*record, file_name);
    if (!shipped) return quoted(file_name) + " is not listed in " + std::string(shipped_images_record_name);
    const auto path = folder / file_name;
    const auto size = regular_file_size(path, kLargestImage);
    if (!size) return quoted(file_name) + " is missing, too large or not a regular file";
    if (*size != shipped->size) {
        return quoted(file_name) + " has " + std::to_string(*size) + " bytes where " + std::to_string(shipped->size) +
               " were shipped";
    }
    // One byte past the shipped size, so that a file grown since its size
    // was taken cannot match.
    const auto sha256 = sha256_of_file(path, shipped->size + 1);
    if (!sha256) return quoted(file_name) + " cannot be read";
    if (*sha256 != shipped->sha256) return quoted(file_name) + " differs from the image that was shipped";
    return std::nullopt;
}

}  // namespace capture_card

#pragma once
// Where the kernel shows its devices, and small readers of the attribute
// files under it. The roots are /sys and /dev; tests move them to a tree of
// their own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvoran::platform::linux_os {

struct DeviceRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
};

// The text of an attribute file without its trailing line feed; nothing
// when it cannot be read. Attribute files are small: at most `limit` bytes
// are read.
std::optional<std::string> readAttribute(const std::filesystem::path& file, size_t limit = 4096);

// The bytes of a binary attribute (a report descriptor), at most `limit`.
std::optional<std::vector<uint8_t>> readBinaryAttribute(const std::filesystem::path& file, size_t limit);

// A hexadecimal attribute ("abcd", "0x0100"); nothing when it is not one.
std::optional<uint32_t> readHexAttribute(const std::filesystem::path& file);

// The value of `key` in a "uevent" file (lines of KEY=VALUE).
std::optional<std::string> ueventValue(const std::filesystem::path& file, std::string_view key);

// The number at the end of a kernel name ("hidraw10" -> 10, "usb2" -> 2).
std::optional<unsigned> trailingNumber(std::string_view name);

} // namespace telvoran::platform::linux_os

#pragma once

#include <string>
#include <variant>

// What the worker threads hand to the window with their commands.
namespace quistrel::constants {

// A microcontroller firmware version text, such as "0e.07.80.0202ff".
struct FirmwareVersion {
    std::string version;

    bool operator==(const FirmwareVersion&) const = default;
};

// What the start-up scan found.
struct Connected {
    FirmwareVersion firmware;  // the card's current version

    bool operator==(const Connected&) const = default;
};
struct MoreThanOneConnected {
    bool operator==(const MoreThanOneConnected&) const = default;
};
struct NoDeviceFound {
    bool operator==(const NoDeviceFound&) const = default;
};
using CaptureCardState = std::variant<Connected, MoreThanOneConnected, NoDeviceFound>;

// Progress of the whole update in percent, 0 to 100.
struct ProgressPercentage {
    float percent = 0.0F;

    bool operator==(const ProgressPercentage&) const = default;
};

}  // namespace quistrel::constants

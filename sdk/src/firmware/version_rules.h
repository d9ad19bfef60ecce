#pragma once
// How strict the image checks are, from the "FW_Overwrite" setting, and
// the rules that compare an image's version with the card's.
#include <cstdint>
#include <string_view>

namespace telvoran::firmware {

enum class OverwritePolicy {
    AnyFile,          // "99": every file is accepted without a check
    TypeOnly,         // "2": ids / device type must match; codec may differ; no version rule
    TypeAndCodec,     // "1": ids / device type and codec must match; no version rule
    NotOlderThanCard, // "0": as "1", and the card's version must not be above the file's
    Refuse,           // absent or anything else: every file fails the version rule
};

// Compared exactly: "1 " or "1\r" is not "1".
OverwritePolicy overwritePolicy(std::string_view setting);

// The value of one hexadecimal digit; any other character gives its own
// code after upper-casing (bytes from 0x80 count as negative).
int32_t hexCharToValue(char character);

// Whether a microcontroller image of version `file` may replace `card`.
bool mcuVersionAllowed(OverwritePolicy policy, std::string_view card, std::string_view file);

// Whether a bridge image of version `file` may replace `card`.
bool usbVersionAllowed(OverwritePolicy policy, std::string_view card, std::string_view file);

enum class McuImageFit : uint32_t { OtherDevice = 0, Fits = 1, OtherCodec = 2 };

// Whether an image with version text `file` fits a card of `deviceType`
// whose version text is `card`.
McuImageFit mcuImageFit(uint8_t deviceType, std::string_view card, std::string_view file);

} // namespace telvoran::firmware

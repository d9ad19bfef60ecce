#include <gtest/gtest.h>

#include <vector>

#include "firmware/firmware_image.h"
#include "firmware/version_rules.h"

using namespace telvoran::firmware;

namespace {

TEST(OverwritePolicy, ComparedExactly) {
    EXPECT_EQ(overwritePolicy("99"), OverwritePolicy::AnyFile);
    EXPECT_EQ(overwritePolicy("2"), OverwritePolicy::TypeOnly);
    EXPECT_EQ(overwritePolicy("1"), OverwritePolicy::TypeAndCodec);
    EXPECT_EQ(overwritePolicy("0"), OverwritePolicy::NotOlderThanCard);
    for (const char* other : {"", "1 ", "1\r", "01", "3", "yes"}) {
        EXPECT_EQ(overwritePolicy(other), OverwritePolicy::Refuse) << other;
    }
}

TEST(HexCharToValue, DigitsLettersAndOtherCharacters) {
    const std::pair<char, int32_t> cases[] = {{'b', 11}, {'B', 11}, {'9', 9}, {'0', 0}, {'f', 15},
                                              {':', 58}, {'v', 86}, {'.', 46}, {'\0', 0}, {'\xFF', -1}};
    for (const auto& [character, value] : cases) {
        EXPECT_EQ(hexCharToValue(character), value) << int(character);
    }
}

struct McuRuleCase {
    const char* overwrite;
    uint8_t deviceType;
    const char* card;
    const char* file;
    McuImageFit fit;
    bool versionAllowed;
};

TEST(McuRules, FitAndVersionTable) {
    const McuRuleCase cases[] = {
        // type match, version equal / lower / higher under each setting
        {"0", 14, "0e.07.80.0202ff", "0e.07.80", McuImageFit::Fits, true},
        {"0", 14, "0e.07.80.0202ff", "0e.06.80", McuImageFit::Fits, false},
        {"0", 14, "0e.07.80.0202ff", "0e.08.80", McuImageFit::Fits, true},
        {"1", 14, "0e.07.80.0202ff", "0e.06.80", McuImageFit::Fits, true},
        {"2", 14, "0e.07.80.0202ff", "0e.06.80", McuImageFit::Fits, true},
        {"", 14, "0e.07.80.0202ff", "0e.08.80", McuImageFit::Fits, false},
        {"1 ", 14, "0e.07.80.0202ff", "0e.08.80", McuImageFit::Fits, false},
        {"99", 14, "0e.07.80.0202ff", "0e.08.80", McuImageFit::Fits, false},
        // type + 0x80 and wrong types
        {"0", 14, "0e.07.80.0202ff", "8e.07.80", McuImageFit::Fits, true},
        {"0", 14, "0e.07.80.0202ff", "0d.07.80", McuImageFit::OtherDevice, true},
        {"0", 32, "20.07.80.0202ff", "20.07.80", McuImageFit::OtherDevice, true},
        {"0", 255, "ff.07.80.0202ff", "ff.07.80", McuImageFit::OtherDevice, true},
        // codec: different, card FF with file 00 / FF, letter digits stay case-sensitive
        {"0", 14, "0e.07.80.0202ff", "0e.07.81", McuImageFit::OtherCodec, true},
        {"0", 14, "0e.07.ff.0202ff", "0e.07.00", McuImageFit::Fits, true},
        {"0", 14, "0e.07.ff.0202ff", "0e.07.ff", McuImageFit::OtherCodec, true},
        {"0", 14, "0e.07.0a.0202ff", "0e.07.0a", McuImageFit::OtherCodec, true},
        // letter digits in the version byte
        {"0", 14, "0e.0a.80.0202ff", "0e.0b.80", McuImageFit::Fits, true},
        {"0", 14, "0e.0b.80.0202ff", "0e.0a.80", McuImageFit::Fits, false},
        // an unread card (empty text): its codec matches nothing, its version reads as 0
        {"0", 14, "", "0e.07.00", McuImageFit::OtherCodec, true},
    };
    for (const auto& c : cases) {
        const auto policy = overwritePolicy(c.overwrite);
        EXPECT_EQ(mcuImageFit(c.deviceType, c.card, c.file), c.fit)
            << c.overwrite << " type " << int(c.deviceType) << ' ' << c.card << " vs " << c.file;
        EXPECT_EQ(mcuVersionAllowed(policy, c.card, c.file), c.versionAllowed)
            << '"' << c.overwrite << "\" " << c.card << " vs " << c.file;
    }
}

struct UsbRuleCase {
    const char* overwrite;
    const char* card;
    const char* file;
    bool allowed;
};

TEST(UsbRules, VersionFoldTable) {
    const UsbRuleCase cases[] = {
        {"0", "1.2.3.4", "1.2.3.5", true},
        {"0", "1.2.3.5", "1.2.3.4", false},
        {"0", "1.23", "12.3", true},
        {"0", "12.3", "1.23", true},
        {"0", "1.2.3.4", "1.2.3.4", true},
        // the first of 16 digits is shifted out of the 64-bit sum
        {"0", "F000000000000001", "0000000000000001", true},
        {"0", "0000000000000002", "F000000000000001", false},
        {"1", "9.9.9.9", "1.0.0.0", true},
        {"2", "9.9.9.9", "1.0.0.0", true},
        {"", "1.0.0.0", "9.9.9.9", false},
        {"99", "1.0.0.0", "9.9.9.9", false},
        {"0 ", "1.0.0.0", "9.9.9.9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usbVersionAllowed(overwritePolicy(c.overwrite), c.card, c.file), c.allowed)
            << '"' << c.overwrite << "\" " << c.card << " vs " << c.file;
    }
}

TEST(ImageFacts, McuVersionTextFromItsThreeBytes) {
    std::vector<uint8_t> image(0x900, 0xAA);
    image[0x800] = 0x07;
    image[0x801] = 0x0E;
    image[0x808] = 0x80;
    EXPECT_EQ(mcuImageVersionText(image), "0e.07.80");
}

TEST(ImageFacts, UsbVersionTextAndIds) {
    std::vector<uint8_t> image(kUsbImageMinimumSize, 0);
    const std::string version = "V1.02.0003";
    std::copy(version.begin(), version.end(), image.begin() + kUsbVersionOffset);
    image[0x520008] = 0xCD;
    image[0x520009] = 0xAB;
    image[0x52000A] = 0x00;
    image[0x52000B] = 0x27;
    EXPECT_EQ(usbImageVersionText(image), "V1.02.0003");
    EXPECT_EQ(usbImageIds(image).vendorId, 0xABCD);
    EXPECT_EQ(usbImageIds(image).productId, 0x2700);

    std::fill_n(image.begin() + kUsbVersionOffset, 20, 'A');
    EXPECT_EQ(usbImageVersionText(image), std::string(16, 'A'));
    EXPECT_EQ(usbImageVersionText(std::span(image).first(0x4F0008)), "");
}

} // namespace

#include "firmware/version_rules.h"

#include <cctype>

namespace telvoran::firmware {

namespace {
// Texts are read at fixed positions; a position the text does not have
// reads as a zero byte, like the zero-padded fields they came from.
char charAt(std::string_view text, size_t position) { return position < text.size() ? text[position] : '\0'; }

int32_t twoDigitValue(std::string_view text, size_t first) {
    return hexCharToValue(charAt(text, first)) * 16 + hexCharToValue(charAt(text, first + 1));
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The leading hexadecimal number of a two-character field, as a byte.
uint8_t leadingHexByte(std::string_view text) {
    uint32_t value = 0;
    for (size_t i = 0; i < 2 && isHexDigit(charAt(text, i)); ++i) {
        value = value * 16 + static_cast<uint32_t>(hexCharToValue(charAt(text, i)));
    }
    return static_cast<uint8_t>(value);
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
} // namespace

OverwritePolicy overwritePolicy(std::string_view setting) {
    if (setting == "99") {
        return OverwritePolicy::AnyFile;
    }
    if (setting == "2") {
        return OverwritePolicy::TypeOnly;
    }
    if (setting == "1") {
        return OverwritePolicy::TypeAndCodec;
    }
    if (setting == "0") {
        return OverwritePolicy::NotOlderThanCard;
    }
    return OverwritePolicy::Refuse;
}

int32_t hexCharToValue(char character) {
    const char up = (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A') : character;
    if (up >= 'A' && up <= 'F') {
        return up - 'A' + 10;
    }
    if (up >= '0' && up <= '9') {
        return up - '0';
    }
    return static_cast<int32_t>(static_cast<signed char>(up));
}

bool mcuVersionAllowed(OverwritePolicy policy, std::string_view card, std::string_view file) {
    // "99" never reaches a version rule: file selection accepts before.
    switch (policy) {
    case OverwritePolicy::TypeOnly:
    case OverwritePolicy::TypeAndCodec:
        return true;
    case OverwritePolicy::NotOlderThanCard:
        return twoDigitValue(card, 3) <= twoDigitValue(file, 3);
    case OverwritePolicy::AnyFile:
    case OverwritePolicy::Refuse:
        break;
    }
    return false;
}

bool usbVersionAllowed(OverwritePolicy policy, std::string_view card, std::string_view file) {
    if (policy == OverwritePolicy::TypeOnly || policy == OverwritePolicy::TypeAndCodec) {
        return true;
    }
    if (policy != OverwritePolicy::NotOlderThanCard) {
        return false;
    }
    // Both texts fold into one number; positions holding a dot in either
    // text are skipped in both. The sums wrap like the 64-bit fields they are.
    uint64_t cardSum = 0;
    uint64_t fileSum = 0;
    for (size_t i = 0; i < 16; ++i) {
        const char k = charAt(card, i);
        const char f = charAt(file, i);
        if (k == '.' || f == '.') {
            continue;
        }
        cardSum = (cardSum + static_cast<uint64_t>(static_cast<int64_t>(hexCharToValue(k)))) * 16;
        fileSum = (fileSum + static_cast<uint64_t>(static_cast<int64_t>(hexCharToValue(f)))) * 16;
    }
    return static_cast<int64_t>(cardSum) <= static_cast<int64_t>(fileSum);
}

McuImageFit mcuImageFit(uint8_t deviceType, std::string_view card, std::string_view file) {
    char cardCodec[2] = {upper(charAt(card, 6)), upper(charAt(card, 7))};
    // A card codec id of 0xFF counts as 0x00.
    if (cardCodec[0] == 'F' && cardCodec[1] == 'F') {
        cardCodec[0] = cardCodec[1] = '0';
    }
    if (deviceType < 5 || deviceType > 17) {
        return McuImageFit::OtherDevice;
    }
    const int type = leadingHexByte(file);
    if (type != deviceType && type - 0x80 != deviceType) {
        return McuImageFit::OtherDevice;
    }
    // Compared as they stand: the card's digits upper-cased, the file's not.
    const bool sameCodec = charAt(file, 6) == cardCodec[0] && charAt(file, 7) == cardCodec[1];
    return sameCodec ? McuImageFit::Fits : McuImageFit::OtherCodec;
}

} // namespace telvoran::firmware

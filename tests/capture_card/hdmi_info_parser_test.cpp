#include <ostream>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake_sdk.h"
#include "hdmi/hdmi_info_parser.h"
#include "printers.h"

namespace capture_card {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

// The bytes of the SDK's sample line and the record they stand for.
constexpr Bytes kSampleBytes = {0x01, 0x00, 0x12, 0x34, 0xff, 0xfe, 0x0a, 0x05,
                                0x00, 0x01, 0x02, 0x03, 0x01, 0xff, 0x00, 0x01};

HdmiInfo sample_info() {
    HdmiInfo info;
    info.flag_0 = true;
    info.flag_1 = false;
    info.word_2 = 0x1234;
    info.word_4 = 0xfffe;
    info.color_depth = ColorDepth::Bits10;
    info.byte_7 = 5;
    info.flag_8 = false;
    info.flag_9 = true;
    info.code_10 = CodeOf3{2};
    info.code_11 = CodeOf4{3};
    info.code_12 = CodeOf4{1};
    info.byte_13 = std::nullopt;
    info.code_14 = CodeOf3{0};
    info.flag_15 = true;
    return info;
}

std::string sdk_line(const Bytes& bytes) {
    std::string line = "[HDMI_info]";
    for (const auto byte : bytes) line += fmt::format(" {:02x}", byte);
    return line + " 00 00 00 00 00 00 00 00";
}

using Result = Expected<HdmiInfo, HdmiInfoError>;

struct TextCase {
    const char* name;
    std::string text;
    Result expected;
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

class ParseHdmiText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParseHdmiText, GivesTheRecordOrTheError) {
    EXPECT_EQ(parse_hdmi_info(GetParam().text), GetParam().expected);
}

const HdmiInfoError kInvalidString = HdmiInfoError::invalid_string();
const HdmiInfoError kInvalidDigit = HdmiInfoError::parse_int(IntErrorKind::InvalidDigit);
const std::string kSamplePairs = "01 00 12 34 ff fe 0a 05 00 01 02 03 01 ff 00 01";
const std::string kSampleRun = "0100123" "4fffe0a050001020301ff0001";

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHdmiText,
    ::testing::Values(
        TextCase{"AsTheSdkSendsIt", testing::kSdkHdmiText, sample_info()},
        TextCase{"UpperCaseDigits", "[HDMI_info] 01 00 12 34 FF FE 0A 05 00 01 02 03 01 FF 00 01", sample_info()},
        TextCase{"BadPairAfterTheSixteenthStillFails", "[HDMI_info] " + kSamplePairs + " ff ff 12 zz", kInvalidDigit},
        TextCase{"BytesAfterTheSixteenthDoNotChangeTheRecord",
                 "[HDMI_info] " + kSamplePairs + " ff ff 12 34 56 78 9a bc", sample_info()},
        TextCase{"NoBlankAfterThePrefix", "[HDMI_info]" + kSamplePairs, sample_info()},
        TextCase{"DigitsInOneRun", "[HDMI_info]" + kSampleRun, sample_info()},
        TextCase{"BlankInsideAPair", "[HDMI_info] 0 1 00 12 34 ff fe 0a 05 00 01 02 03 01 ff 00 01", sample_info()},
        TextCase{"LeadingPlusReadsAsTheDigit", "[HDMI_info]+1" + kSampleRun.substr(2), sample_info()},
        TextCase{"LoneFinalZeroIsAByte", "[HDMI_info] " + kSamplePairs.substr(0, 45) + " 0", [] {
                     auto changed = sample_info();
                     changed.flag_15 = false;
                     return changed;
                 }()},
        TextCase{"OddDigitsMakingFifteenBytesAreTooShort", "[HDMI_info]" + kSampleRun.substr(0, 29), kInvalidString},
        TextCase{"FifteenPairsAreTooShort", "[HDMI_info] " + kSamplePairs.substr(0, 44), kInvalidString},
        TextCase{"OnlyWhiteSpace", "[HDMI_info] \t \n ", kInvalidString},
        TextCase{"NothingAfterThePrefix", "[HDMI_info]", kInvalidString},
        TextCase{"PrefixInOtherCase", "[hdmi_info] " + kSamplePairs, kInvalidString},
        TextCase{"PrefixWithoutClosingBracket", "[HDMI_info " + kSamplePairs, kInvalidString},
        TextCase{"ShorterThanThePrefix", "[HDMI_inf", kInvalidString},
        TextCase{"Empty", "", kInvalidString},
        TextCase{"LetterAfterF", "[HDMI_info] 01 0g " + kSamplePairs, kInvalidDigit},
        TextCase{"MinusSign", "[HDMI_info] -1 " + kSamplePairs, kInvalidDigit},
        TextCase{"PlusSignAlone", "[HDMI_info] " + kSamplePairs + " +", kInvalidDigit},
        TextCase{"TwoByteCharacterFillingAPiece", "[HDMI_info] \xC3\xA9" + kSamplePairs, kInvalidDigit},
        TextCase{"TwoByteCharacterCutByAPiece", "[HDMI_info] 0\xC3\xA9" + kSamplePairs,
                 HdmiInfoError::utf8(1, std::nullopt)},
        TextCase{"ByteThatIsNeverUtf8", "[HDMI_info] \xFF" "0" + kSamplePairs, HdmiInfoError::utf8(0, 1)},
        TextCase{"ZeroWidthSpaceIsNotWhiteSpace", "[HDMI_info]\xE2\x80\x8B" + kSamplePairs,
                 HdmiInfoError::utf8(0, std::nullopt)}),
    [](const auto& test) { return std::string(test.param.name); });

// Every character with the White_Space property, between pairs and inside one.
class WhiteSpaceCharacter : public ::testing::TestWithParam<const char*> {};

TEST_P(WhiteSpaceCharacter, IsRemovedWherever) {
    const std::string space = GetParam();
    std::string text = "[HDMI_info]" + space;
    for (std::size_t index = 0; index < kSampleRun.size(); index += 2) {
        text += kSampleRun.substr(index, 1) + space + kSampleRun.substr(index + 1, 1) + space;
    }
    EXPECT_EQ(parse_hdmi_info(text), Result(sample_info()));
}

INSTANTIATE_TEST_SUITE_P(UnicodeWhiteSpace, WhiteSpaceCharacter,
                         ::testing::Values("\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680",
                                           "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                           "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F",
                                           "\u205F", "\u3000"));

// Each field from its byte: the whole record is compared, so a field read
// from the wrong position shows too.
struct FieldCase {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    std::function<void(HdmiInfo&)> expect;
    friend void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }
};

class HdmiField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(HdmiField, DecodesItsByte) {
    auto bytes = kSampleBytes;
    for (const auto& [position, value] : GetParam().bytes) bytes[position] = value;
    auto expected = sample_info();
    GetParam().expect(expected);
    EXPECT_EQ(parse_hdmi_info(sdk_line(bytes)), Result(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, HdmiField,
    ::testing::Values(
        FieldCase{"FlagZero", {{0, 0}}, [](HdmiInfo& want) { want.flag_0 = false; }},
        FieldCase{"FlagTwoIsAbsent", {{0, 2}}, [](HdmiInfo& want) { want.flag_0 = std::nullopt; }},
        FieldCase{"FlagEightOne", {{8, 1}}, [](HdmiInfo& want) { want.flag_8 = true; }},
        FieldCase{"FlagFifteenFf", {{15, 0xff}}, [](HdmiInfo& want) { want.flag_15 = std::nullopt; }},
        FieldCase{"WordAllOnesIsAbsent", {{2, 0xff}, {3, 0xff}}, [](HdmiInfo& want) { want.word_2 = std::nullopt; }},
        FieldCase{"WordFfFe", {{2, 0xff}, {3, 0xfe}}, [](HdmiInfo& want) { want.word_2 = 0xfffe; }},
        FieldCase{"WordFourBigEndian", {{4, 0x01}, {5, 0x02}}, [](HdmiInfo& want) { want.word_4 = 0x0102; }},
        FieldCase{"Depth8", {{6, 8}}, [](HdmiInfo& want) { want.color_depth = ColorDepth::Bits8; }},
        FieldCase{"Depth12", {{6, 12}}, [](HdmiInfo& want) { want.color_depth = ColorDepth::Bits12; }},
        FieldCase{"Depth9IsAbsent", {{6, 9}}, [](HdmiInfo& want) { want.color_depth = std::nullopt; }},
        FieldCase{"Depth11IsAbsent", {{6, 11}}, [](HdmiInfo& want) { want.color_depth = std::nullopt; }},
        FieldCase{"Depth0IsAbsent", {{6, 0}}, [](HdmiInfo& want) { want.color_depth = std::nullopt; }},
        FieldCase{"DepthFfIsAbsent", {{6, 0xff}}, [](HdmiInfo& want) { want.color_depth = std::nullopt; }},
        FieldCase{"ByteSevenFfIsAbsent", {{7, 0xff}}, [](HdmiInfo& want) { want.byte_7 = std::nullopt; }},
        FieldCase{"ByteThirteenFe", {{13, 0xfe}}, [](HdmiInfo& want) { want.byte_13 = 0xfe; }},
        FieldCase{"CodeTenThreeIsAbsent", {{10, 3}}, [](HdmiInfo& want) { want.code_10 = std::nullopt; }},
        FieldCase{"CodeElevenFourIsAbsent", {{11, 4}}, [](HdmiInfo& want) { want.code_11 = std::nullopt; }},
        FieldCase{"CodeTwelveThree", {{12, 3}}, [](HdmiInfo& want) { want.code_12 = CodeOf4{3}; }},
        FieldCase{"CodeFourteenTwo", {{14, 2}}, [](HdmiInfo& want) { want.code_14 = CodeOf3{2}; }},
        FieldCase{"CodeFourteenThreeIsAbsent", {{14, 3}}, [](HdmiInfo& want) { want.code_14 = std::nullopt; }}),
    [](const auto& test) { return std::string(test.param.name); });

using DecodeResult = Expected<std::vector<std::uint8_t>, HdmiInfoError>;

struct DecodeCase {
    const char* name;
    std::string text;
    DecodeResult expected;
    friend void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }
};

class DecodeHex : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeHex, ReadsTwoBytePieces) { EXPECT_EQ(decode_hex(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Pieces, DecodeHex,
    ::testing::Values(
        DecodeCase{"Empty", "", std::vector<std::uint8_t>{}},
        DecodeCase{"MixedCase", "aBCd", std::vector<std::uint8_t>{0xab, 0xcd}},
        DecodeCase{"OddLastDigit", "abc", std::vector<std::uint8_t>{0xab, 0x0c}},
        DecodeCase{"PlusAndDigit", "+f01", std::vector<std::uint8_t>{0x0f, 0x01}},
        DecodeCase{"PlusAlone", "01+", kInvalidDigit},
        DecodeCase{"DoublePlus", "++", kInvalidDigit},
        DecodeCase{"Blank", " 1", kInvalidDigit},
        DecodeCase{"HexPrefixIsNotADigit", "0x10", kInvalidDigit},
        DecodeCase{"FirstBadPieceWins", "zz\xFF", kInvalidDigit},
        DecodeCase{"ThreeByteCharacterCut", "\xE2\x82\xAC", HdmiInfoError::utf8(0, std::nullopt)},
        DecodeCase{"Surrogate", "\xED\xA0\x80\x80", HdmiInfoError::utf8(0, 1)},
        DecodeCase{"BadSecondByte", "\xC3" "1", HdmiInfoError::utf8(0, 1)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StripWhiteSpace, KeepsOtherCharactersAndBytesThatAreNotUtf8) {
    EXPECT_EQ(strip_whitespace("a\u00A0b\xFF c\u200B\u3000d"), "ab\xFF" "c\u200B" "d");
}

TEST(HdmiInfoErrorDebugText, NamesTheVariantAndItsDetail) {
    EXPECT_EQ(debug_text(HdmiInfoError::invalid_string()), "InvalidString");
    EXPECT_EQ(debug_text(HdmiInfoError::parse_int(IntErrorKind::InvalidDigit)), "ParseInt(InvalidDigit)");
    EXPECT_EQ(debug_text(HdmiInfoError::utf8(1, 1)), "Utf8(valid_up_to: 1, error_len: 1)");
    EXPECT_EQ(debug_text(HdmiInfoError::utf8(0, std::nullopt)), "Utf8(valid_up_to: 0, error_len: none)");
}

}  // namespace
}  // namespace capture_card

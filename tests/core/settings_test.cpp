/*
 * Checks the settings layer on its own: parseSettings turns a stream of key=value lines into a
 * SettingsMap, lookupSetting reads that map, and parseSettingNumber turns text into an optional
 * int. The last two tests fill a core object's m_settings by hand, with no Init call, and check
 * the five area flags that applyUsbBurnArea sets from USB_Burn_Area.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "config/settings.h"
#include "core/video_console_core.h"

using telvoran::SettingsMap;

namespace {

struct ParseCase {
    const char* name;
    std::string file;
    SettingsMap expected;
};

// Lets googletest print a failing case by its name instead of by its bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class SettingsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SettingsParse, LinesGiveTheMap) {
    SettingsMap settings;
    std::istringstream input(GetParam().file);
    telvoran::parseSettings(input, settings);
    EXPECT_EQ(settings, GetParam().expected);
}

// The last argument names each case after ParseCase::name, so every name must be a valid test
// name: letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsParse,
    ::testing::Values(
        ParseCase{"plain", "DevIDNum=2\nEnableLocalLogging=0\n", {{"DevIDNum", "2"}, {"EnableLocalLogging", "0"}}},
        ParseCase{"blanks_are_kept", "EnableLocalLogging = 0\n", {{"EnableLocalLogging ", " 0"}}},
        ParseCase{"second_equals_belongs_to_value", "msg_update_pass=a=b\n", {{"msg_update_pass", "a=b"}}},
        ParseCase{"empty_value_stores_nothing", "EnableLocalLogging=\n", {}},
        ParseCase{"line_without_equals", "just words\n\n# DevIDNum=1\n", {{"# DevIDNum", "1"}}},
        ParseCase{"crlf_reads_like_lf", "DevIDNum=2\r\nFW_Overwrite=1\r\n", {{"DevIDNum", "2"}, {"FW_Overwrite", "1"}}},
        ParseCase{"last_duplicate_wins", "DevIDNum=1\nDevIDNum=2\n", {{"DevIDNum", "2"}}},
        ParseCase{"last_line_without_line_feed", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
        ParseCase{"empty_key", "=value\n", {{"", "value"}}},
        ParseCase{"case_matters", "devidnum=1\nDevIDNum=2\n", {{"devidnum", "1"}, {"DevIDNum", "2"}}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(SettingsLookup, AbsentReadsEmptyAndDoesNotInsert) {
    const SettingsMap settings{{"A", "1"}};
    EXPECT_EQ(telvoran::lookupSetting(settings, "A"), "1");
    // The map is const, so the lookup cannot insert, and the size check shows "B" was not added.
    EXPECT_EQ(telvoran::lookupSetting(settings, "B"), "");
    EXPECT_EQ(settings.size(), 1u);
}

struct NumberCase {
    const char* text;
    int base;
    std::optional<int> expected;
};

// Base 0 takes the base from the prefix. For example, "010" reads 8 and "0x3" reads 3, and "08"
// stops at the 8 and gives 0. Text with no digits, or a value outside int, gives no number.
TEST(SettingsNumber, ReadsLikeTheCLibrary) {
    const NumberCase cases[] = {
        {"12", 10, 12},       {"12ab", 10, 12},   {"  7", 10, 7},        {"-3", 10, -3},
        {"+4", 10, 4},        {"ab", 10, {}},     {"", 10, {}},          {" ", 10, {}},
        {"010", 10, 10},      {"0x3", 0, 3},      {"0X1f", 0, 31},       {"010", 0, 8},
        {"0x4", 0, 4},        {"9", 0, 9},        {"08", 0, 0},          {"99999999999", 10, {}},
        {"2147483647", 10, 2147483647},           {"-2147483649", 10, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telvoran::parseSettingNumber(c.text, c.base), c.expected) << '"' << c.text << "\" base " << c.base;
    }
}

struct BurnAreaCase {
    const char* value;  // null: key absent
    uint8_t entire, other, firmware, customized, privateArea;
};

// Values 1 to 4, in decimal or hex, pick the areas. Absent, "0", out-of-range and unreadable
// values all keep the defaults: entire and firmware. "010" is 10 or 8 whichever base reads it, so
// it also keeps the defaults.
TEST(UsbBurnArea, SettingGivesAreaFlags) {
    const BurnAreaCase cases[] = {
        {nullptr, 1, 0, 1, 0, 0}, {"0", 1, 0, 1, 0, 0},   {"1", 0, 1, 1, 0, 0},   {"2", 0, 1, 1, 1, 0},
        {"3", 0, 1, 1, 0, 1},     {"4", 0, 1, 1, 1, 1},   {"0x4", 0, 1, 1, 1, 1}, {"0x3", 0, 1, 1, 0, 1},
        {"010", 1, 0, 1, 0, 0},   {"5", 1, 0, 1, 0, 0},   {"-1", 1, 0, 1, 0, 0},  {"x", 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        VideoConsoleCore::VideoConsoleCoreImp core;
        if (c.value != nullptr) {
            core.m_settings["USB_Burn_Area"] = c.value;
        }
        core.applyUsbBurnArea();
        const std::string label = c.value ? c.value : "(absent)";
        EXPECT_EQ(core.m_doAreaEntire, c.entire) << label;
        EXPECT_EQ(core.m_doAreaOther, c.other) << label;
        EXPECT_EQ(core.m_chkFirmware, c.firmware) << label;
        EXPECT_EQ(core.m_chkCustomized, c.customized) << label;
        EXPECT_EQ(core.m_chkPrivate, c.privateArea) << label;
    }
}

// A flag that "4" set stays set after "1" is applied, so a later call only adds areas.
TEST(UsbBurnArea, NeverClearsChosenAreas) {
    VideoConsoleCore::VideoConsoleCoreImp core;
    core.m_settings["USB_Burn_Area"] = "4";
    core.applyUsbBurnArea();
    core.m_settings["USB_Burn_Area"] = "1";
    core.applyUsbBurnArea();
    EXPECT_EQ(core.m_chkCustomized, 1);
    EXPECT_EQ(core.m_chkPrivate, 1);
}

} // namespace

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/debug_form.h"

namespace quistrel::ui {
namespace {

TEST(DebugFloat, ShortestRoundTripWithAPointOrAnExponent) {
    struct Case {
        float value;
        const char* text;
    };
    for (const Case& row : {
             Case{50.0F, "50.0"},
             Case{12.5F, "12.5"},
             Case{37.5F, "37.5"},
             Case{100.0F, "100.0"},
             Case{0.0F, "0.0"},
             Case{-0.0F, "-0.0"},
             Case{0.1F, "0.1"},
             Case{20.2F, "20.2"},
             Case{-3.25F, "-3.25"},
             Case{1e-4F, "0.0001"},
             Case{1e-5F, "1e-5"},
             Case{-2.5e-7F, "-2.5e-7"},
             Case{1e15F, "1000000000000000.0"},
             Case{1e16F, "1e16"},
             Case{1.5e16F, "1.5e16"},
             Case{std::numeric_limits<float>::max(), "3.4028235e38"},
             Case{std::numeric_limits<float>::denorm_min(), "1e-45"},
             Case{std::numeric_limits<float>::infinity(), "inf"},
             Case{-std::numeric_limits<float>::infinity(), "-inf"},
             Case{std::numeric_limits<float>::quiet_NaN(), "NaN"},
         }) {
        EXPECT_EQ(debug_float(row.value), row.text);
    }
}

TEST(DebugString, QuotesAndEscapes) {
    struct Case {
        std::string text;
        const char* form;
    };
    for (const Case& row : {
             Case{"0d.04.80.0002ff", R"("0d.04.80.0002ff")"},
             Case{"", R"("")"},
             Case{R"(C:\Program Files\q "x")", R"("C:\\Program Files\\q \"x\"")"},
             Case{"a\tb\rc\nd", R"("a\tb\rc\nd")"},
             Case{std::string("nul\0", 4), R"("nul\0")"},
             Case{"\x1b[2J\x7f", R"("\u{1b}[2J\u{7f}")"},
             Case{"caf\xc3\xa9", "\"caf\xc3\xa9\""},
         }) {
        EXPECT_EQ(debug_string(row.text), row.form);
    }
}

TEST(DebugForm, Payloads) {
    EXPECT_EQ(debug_form(constants::FirmwareVersion{"0d.04.80.0002ff"}),
              R"(FirmwareVersion { version: "0d.04.80.0002ff" })");
    EXPECT_EQ(debug_form(constants::CaptureCardState(constants::Connected{{"0e.07.80.0202ff"}})),
              R"(Connected(FirmwareVersion { version: "0e.07.80.0202ff" }))");
    EXPECT_EQ(debug_form(constants::CaptureCardState(constants::MoreThanOneConnected{})), "MoreThanOneConnected");
    EXPECT_EQ(debug_form(constants::CaptureCardState(constants::NoDeviceFound{})), "NoDeviceFound");
    EXPECT_EQ(debug_form(constants::ProgressPercentage{12.5F}), "12.5");
    EXPECT_EQ(debug_form(capture_card::CaptureCardSdkError::Kind::WrongUsbType), "WrongUsbType");
    EXPECT_EQ(debug_bool(true), "true");
    EXPECT_EQ(debug_bool(false), "false");
}

TEST(DebugForm, TextList) {
    const std::vector<std::string> none;
    const std::vector<std::string> arguments = {R"(C:\q\quistrel.exe)", "-f"};
    EXPECT_EQ(debug_form(none), "[]");
    EXPECT_EQ(debug_form(arguments), R"(["C:\\q\\quistrel.exe", "-f"])");
}

}  // namespace
}  // namespace quistrel::ui

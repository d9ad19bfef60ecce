#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/hid_bus.h"
#include "sim/report_layout.h"

namespace {

using telvoran::platform::HidDescriptorInfo;
using telvoran::platform::parseReportDescriptor;

constexpr size_t kInput = 0, kOutput = 1, kFeature = 2;

// A boot keyboard: no report ids, modifier bits, a padding byte, LED bits
// with padding and a key array.
const std::vector<uint8_t> kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// A mouse in report 1 (buttons, padding, X/Y/wheel in a physical
// collection) and a vendor feature report 2 with a ranged value.
const std::vector<uint8_t> kMouseWithFeature = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01,
    0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05,
    0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08,
    0x95, 0x03, 0x81, 0x06, 0xC0, 0x85, 0x02, 0x06, 0x00, 0xFF, 0x19, 0x01, 0x29, 0x04, 0x15, 0x00,
    0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0xB1, 0x02, 0xC0};

TEST(ReportDescriptor, KeyboardWithoutReportIds) {
    const auto info = parseReportDescriptor(kKeyboard);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->caps.usagePage, 0x01);
    EXPECT_EQ(info->caps.usage, 0x06);
    // The report-id byte is counted even when the device uses no ids.
    EXPECT_EQ(info->caps.inputReportByteLength, 9);
    EXPECT_EQ(info->caps.outputReportByteLength, 2);
    EXPECT_EQ(info->caps.featureReportByteLength, 0);
    EXPECT_EQ(info->caps.numberInputValueCaps, 0);
    ASSERT_EQ(info->caps.numberInputButtonCaps, 2);
    ASSERT_EQ(info->caps.numberOutputButtonCaps, 1);

    const auto& modifiers = info->buttonCaps[kInput][0];
    EXPECT_TRUE(modifiers.isRange);
    EXPECT_EQ(modifiers.usagePage, 0x07);
    EXPECT_EQ(modifiers.usageMin, 0xE0);
    EXPECT_EQ(modifiers.usageMax, 0xE7);
    EXPECT_EQ(modifiers.reportCount, 8);
    const auto& keys = info->buttonCaps[kInput][1];
    EXPECT_EQ(keys.usageMax, 0x65);
    EXPECT_EQ(keys.bitSize, 8);
    EXPECT_EQ(keys.reportCount, 6);
    const auto& leds = info->buttonCaps[kOutput][0];
    EXPECT_EQ(leds.usagePage, 0x08);
    EXPECT_EQ(leds.usageMin, 1);
    EXPECT_EQ(leds.usageMax, 5);
    EXPECT_EQ(leds.reportId, 0);
}

TEST(ReportDescriptor, MouseWithReportIdsAndRangedFeature) {
    const auto info = parseReportDescriptor(kMouseWithFeature);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->caps.inputReportByteLength, 5);
    EXPECT_EQ(info->caps.featureReportByteLength, 5);
    EXPECT_EQ(info->caps.outputReportByteLength, 0);
    ASSERT_EQ(info->buttonCaps[kInput].size(), 1u);
    EXPECT_EQ(info->buttonCaps[kInput][0].reportId, 1);

    // Three usages listed for three fields: one capability each.
    ASSERT_EQ(info->valueCaps[kInput].size(), 3u);
    const uint16_t usages[] = {0x30, 0x31, 0x38};
    for (size_t i = 0; i < 3; ++i) {
        const auto& axis = info->valueCaps[kInput][i];
        EXPECT_EQ(axis.usageMin, usages[i]);
        EXPECT_EQ(axis.reportCount, 1);
        EXPECT_EQ(axis.logicalMin, -127);
        EXPECT_EQ(axis.logicalMax, 127);
        EXPECT_EQ(axis.linkCollection, 1) << "inside the physical collection";
    }

    ASSERT_EQ(info->valueCaps[kFeature].size(), 1u);
    const auto& feature = info->valueCaps[kFeature][0];
    EXPECT_EQ(feature.reportId, 2);
    EXPECT_EQ(feature.usagePage, 0xFF00);
    EXPECT_TRUE(feature.isRange);
    EXPECT_EQ(feature.usageMin, 1);
    EXPECT_EQ(feature.usageMax, 4);
    EXPECT_EQ(feature.reportCount, 4);
    EXPECT_EQ(feature.logicalMax, 255);
}

TEST(ReportDescriptor, SimulatedCardDeclaresItsThreeReportKindsInOrder) {
    for (const auto& layout : {telvoran::sim::defaultReportLayout(), telvoran::sim::smallReportLayout()}) {
        const auto info = parseReportDescriptor(telvoran::sim::buildReportDescriptor(layout));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->caps.usagePage, layout.usagePage);
        ASSERT_EQ(info->caps.numberOutputValueCaps, 3);
        ASSERT_EQ(info->caps.numberInputValueCaps, 3);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(info->valueCaps[kOutput][k].reportId, layout.kinds[k].reportId);
            EXPECT_EQ(info->valueCaps[kOutput][k].reportCount + 1, layout.kinds[k].outputLength);
            EXPECT_EQ(info->valueCaps[kInput][k].reportCount + 1, layout.kinds[k].inputLength);
        }
        // The longest report of each type sets its byte length.
        EXPECT_EQ(info->caps.outputReportByteLength,
                  std::max({layout.kinds[0].outputLength, layout.kinds[1].outputLength, layout.kinds[2].outputLength}));
        EXPECT_EQ(info->caps.inputReportByteLength,
                  std::max({layout.kinds[0].inputLength, layout.kinds[1].inputLength, layout.kinds[2].inputLength}));
    }
}

TEST(ReportDescriptor, MalformedDescriptorsAreRefused) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"item cut short", {0x06, 0x00}},
        {"end collection without collection", {0xC0}},
        {"collection left open", {0x09, 0x01, 0xA1, 0x01}},
        {"report id 0", {0x85, 0x00}},
        {"pop without push", {0xB4}},
        {"fields before the first report id", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x01, 0x81, 0x02}},
        {"report longer than a length can say", {0x75, 0x08, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02}},
        {"unknown main item", {0xD0}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseReportDescriptor(c.bytes)) << c.what;
    }
}

} // namespace

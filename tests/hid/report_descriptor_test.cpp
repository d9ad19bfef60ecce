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

// Consumer controls (a 16-bit key array) beside a vendor collection with
// one output and one input value, the input in a nested logical collection;
// `first` and `second` are put in after each collection item.
std::vector<uint8_t> consumerThenVendor(std::vector<uint8_t> first, std::vector<uint8_t> second) {
    std::vector<uint8_t> bytes = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01};
    bytes.insert(bytes.end(), first.begin(), first.end());
    const std::vector<uint8_t> consumer = {0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03,
                                           0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0};
    bytes.insert(bytes.end(), consumer.begin(), consumer.end());
    const std::vector<uint8_t> vendorStart = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    bytes.insert(bytes.end(), vendorStart.begin(), vendorStart.end());
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::vector<uint8_t> vendor = {0x09, 0x02, 0x95, 0x04, 0x91, 0x02, 0x09, 0x03, 0xA1,
                                         0x02, 0x95, 0x03, 0x81, 0x02, 0xC0, 0xC0};
    bytes.insert(bytes.end(), vendor.begin(), vendor.end());
    return bytes;
}

TEST(ReportDescriptor, EachTopLevelCollectionIsParsedOnItsOwn) {
    // What one collection shows of itself.
    struct Collection {
        uint16_t usagePage, usage;
        uint16_t inputLength, outputLength;
        size_t inputButtons, inputValues, outputValues;
        uint8_t reportId;  // of its first capability
        uint16_t bitSize;
        int32_t logicalMax;
        uint16_t inputLink;  // link collection of its first input capability
    };
    const Collection consumer = {0x0C, 0x01, 3, 0, 1, 0, 0, 0, 16, 0x3FF, 0};
    const Collection vendor8 = {0xFF00, 0x01, 4, 5, 0, 1, 1, 0, 8, 0xFF, 1};
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<Collection> collections;
    } cases[] = {
        {"one collection", kKeyboard, {{0x01, 0x06, 9, 2, 2, 0, 0, 0, 1, 1, 0}}},
        {"two without report ids",
         consumerThenVendor({}, {0x26, 0xFF, 0x00, 0x75, 0x08}),
         {consumer, vendor8}},
        {"two with report ids",
         consumerThenVendor({0x85, 0x01}, {0x85, 0x02, 0x26, 0xFF, 0x00, 0x75, 0x08}),
         {{0x0C, 0x01, 3, 0, 1, 0, 0, 1, 16, 0x3FF, 0}, {0xFF00, 0x01, 4, 5, 0, 1, 1, 2, 8, 0xFF, 1}}},
        // Report id, size and logical maximum of the consumer collection
        // are still in force in the vendor one.
        {"globals of the first in force in the second",
         consumerThenVendor({0x85, 0x05}, {}),
         {{0x0C, 0x01, 3, 0, 1, 0, 0, 5, 16, 0x3FF, 0}, {0xFF00, 0x01, 7, 9, 0, 1, 1, 5, 16, 0x3FF, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(telvoran::platform::countTopLevelCollections(c.bytes), c.collections.size());
        EXPECT_FALSE(parseReportDescriptor(c.bytes, c.collections.size())) << "no such collection";
        for (size_t i = 0; i < c.collections.size(); ++i) {
            SCOPED_TRACE(i);
            const Collection& want = c.collections[i];
            const auto info = parseReportDescriptor(c.bytes, i);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->caps.usagePage, want.usagePage);
            EXPECT_EQ(info->caps.usage, want.usage);
            EXPECT_EQ(info->caps.inputReportByteLength, want.inputLength);
            EXPECT_EQ(info->caps.outputReportByteLength, want.outputLength);
            EXPECT_EQ(info->caps.featureReportByteLength, 0);
            EXPECT_EQ(info->caps.numberInputButtonCaps, want.inputButtons);
            EXPECT_EQ(info->caps.numberInputValueCaps, want.inputValues);
            EXPECT_EQ(info->caps.numberOutputValueCaps, want.outputValues);
            const auto& firstInput =
                want.inputButtons > 0 ? info->buttonCaps[kInput].front() : info->valueCaps[kInput].front();
            EXPECT_EQ(firstInput.reportId, want.reportId);
            EXPECT_EQ(firstInput.bitSize, want.bitSize);
            EXPECT_EQ(firstInput.logicalMax, want.logicalMax);
            EXPECT_EQ(firstInput.linkCollection, want.inputLink);
        }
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
        {"field outside every collection", {0x09, 0x01, 0xA1, 0x01, 0xC0, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
        {"report ids in one collection only",
         {0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0,
          0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x81, 0x02, 0xC0}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseReportDescriptor(c.bytes)) << c.what;
        EXPECT_FALSE(telvoran::platform::countTopLevelCollections(c.bytes)) << c.what;
    }
}

} // namespace

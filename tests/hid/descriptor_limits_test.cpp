// Descriptors that declare far more than any HID device needs: parsing and
// filling the device record stay linear in the descriptor's size, and an
// interface beyond the limits is not the card.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hid/hid_device_search.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "support/temp_folder.h"
#include "telvoran/telvoran.h"

namespace {

using namespace VideoConsoleCore;
using telvoran::platform::kMaxHidCapabilities;
using telvoran::platform::parseReportDescriptor;
using telvoran::sim::SimBus;
using telvoran::sim::SimCardConfig;

// Items with their data, little-endian in as many bytes as they need.
class DescriptorBuilder {
public:
    DescriptorBuilder& item(uint8_t prefix, uint32_t value) {
        const uint8_t size = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
        m_bytes.push_back(static_cast<uint8_t>(prefix | (size == 4 ? 3 : size)));
        for (uint8_t i = 0; i < size; ++i) {
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    DescriptorBuilder& end() {
        m_bytes.push_back(0xC0);
        return *this;
    }
    std::vector<uint8_t> bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

enum : uint8_t {
    kUsagePage = 0x04, kLogicalMax = 0x24, kReportSize = 0x74, kReportId = 0x84, kReportCount = 0x94,
    kUsage = 0x08, kUsageMin = 0x18, kUsageMax = 0x28, kInput = 0x80, kOutput = 0x90, kCollection = 0xA0,
};
constexpr uint32_t kVariable = 0x02;

DescriptorBuilder vendorCollection() {
    DescriptorBuilder d;
    d.item(kUsagePage, 0xFF00).item(kUsage, 1).item(kCollection, 1).item(kLogicalMax, 0xFF);
    return d;
}

// `fields` button fields of 65535 bits each way, seven to a report from
// report id 2 on.
void appendButtonFields(DescriptorBuilder& d, int fields) {
    d.item(kReportSize, 1).item(kReportCount, 0xFFFF);
    for (int field = 0; field < fields; ++field) {
        if (field % 7 == 0) {
            d.item(kReportId, static_cast<uint32_t>(2 + field / 7));
        }
        d.item(kUsage, 1).item(kInput, kVariable).item(kUsage, 1).item(kOutput, kVariable);
    }
}

// Three 8-bit values each way, as the card declares them, the first input
// value a range 0..`rangeMax`, and `buttonFields` button fields.
std::vector<uint8_t> cardLikeDescriptor(uint16_t rangeMax, int buttonFields) {
    DescriptorBuilder d = vendorCollection();
    d.item(kReportId, 1).item(kReportSize, 8).item(kReportCount, 1);
    for (uint8_t usage = 1; usage <= 3; ++usage) {
        d.item(kUsage, usage).item(kOutput, kVariable);
    }
    d.item(kUsageMin, 0).item(kUsageMax, rangeMax).item(kInput, kVariable);
    d.item(kUsage, 2).item(kInput, kVariable).item(kUsage, 3).item(kInput, kVariable);
    appendButtonFields(d, buttonFields);
    return d.end().bytes();
}

// A few hundred bytes that once made the record fill lay out more than a
// gigabyte: every value a full 0..0xFFFF range, forty button fields each
// way.
std::vector<uint8_t> hugeLayoutDescriptor() {
    DescriptorBuilder d = vendorCollection();
    d.item(kReportId, 1).item(kReportSize, 8).item(kReportCount, 1);
    for (int value = 0; value < 3; ++value) {
        d.item(kUsageMin, 0).item(kUsageMax, 0xFFFF).item(kOutput, kVariable);
        d.item(kUsageMin, 0).item(kUsageMax, 0xFFFF).item(kInput, kVariable);
    }
    appendButtonFields(d, 40);
    return d.end().bytes();
}

class DescriptorLimits : public ::testing::Test {
protected:
    void TearDown() override { SimBus::instance().detachAll(); }

    // Whether the search takes a card that declares `descriptor`.
    bool cardIsFound(std::vector<uint8_t> descriptor) {
        SimBus::instance().detachAll();
        SimCardConfig config;
        config.identity.serial = "LIMITS";
        config.reportDescriptor = std::move(descriptor);
        if (SimBus::instance().attach(std::move(config)) == nullptr || !setHidSearchTarget(0xABCD, 0x2700, "LIMITS")) {
            return false;
        }
        std::vector<HidDeviceRecord> records;
        uint32_t count = 0;
        return findKnownHidDevices(records, count) && g_SelectedHidIndex == 0;
    }
};

TEST_F(DescriptorLimits, CapabilitiesOfOneCollectionAreBounded) {
    // One value item naming n usages gives n capabilities.
    const auto manyUsages = [](size_t n) {
        DescriptorBuilder d = vendorCollection();
        d.item(kReportSize, 8).item(kReportCount, static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            d.item(kUsage, static_cast<uint32_t>(1 + i % 0xFF));
        }
        return d.item(kInput, kVariable).end().bytes();
    };
    const auto atLimit = parseReportDescriptor(manyUsages(kMaxHidCapabilities));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->caps.numberInputValueCaps, kMaxHidCapabilities);
    EXPECT_FALSE(parseReportDescriptor(manyUsages(kMaxHidCapabilities + 1)));
}

TEST_F(DescriptorLimits, UsagesTheRecordLaysOutAreBounded) {
    // Five single values and a range of rangeMax + 1 usages.
    const struct {
        uint16_t rangeMax;
        int buttonFields;
        bool found;
    } cases[] = {
        {0, 0, true},
        {1018, 0, true},   // 1024 usages
        {1019, 0, false},
        {0xFFFF, 0, false},
        // 6 values; 2 x 2 button entries with usage lists of 2 x 65535.
        {0, 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardIsFound(cardLikeDescriptor(c.rangeMax, c.buttonFields)), c.found)
            << c.rangeMax << " / " << c.buttonFields;
    }
}

// Selection through the exported functions in a child process, whose peak
// resident size must stay within a few megabytes of where it started.
void selectHugeLayoutCardAndExit() {
    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock scopedClock(clock);
    telvoran::testing::TempFolder folder;
    const auto settings = folder.write("setting.cfg", "DevIDNum=1\nDevDrvID0=VID_ABCD&PID_2700\nEnableLocalLogging=0\n");
    SimCardConfig config;
    config.identity.serial = "HUGE";
    config.reportDescriptor = hugeLayoutDescriptor();
    if (SimBus::instance().attach(std::move(config)) == nullptr || !KOVRSDK_Init(settings.u16string().c_str())) {
        std::_Exit(2);
    }
    DeviceListEntry* list = nullptr;
    uint16_t count = 0;
    if (!KOVRSDK_Scan_DeviceList(&list, &count) || count != 1) {
        std::_Exit(3);
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const bool selected = KOVRSDK_Select_Device(&list[0]);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    constexpr long kAllowedGrowthKiB = 64 * 1024;
    std::_Exit(!selected && after.ru_maxrss - before.ru_maxrss < kAllowedGrowthKiB ? 0 : 1);
}

TEST_F(DescriptorLimits, HugeLayoutParsesToFewCapabilitiesAndIsNotTheCard) {
    const std::vector<uint8_t> descriptor = hugeLayoutDescriptor();
    EXPECT_LT(descriptor.size(), 500u);
    const auto info = parseReportDescriptor(descriptor);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->caps.numberInputValueCaps, 3);
    EXPECT_EQ(info->caps.numberOutputValueCaps, 3);
    EXPECT_EQ(info->caps.numberInputButtonCaps, 40);
    EXPECT_EQ(info->caps.numberOutputButtonCaps, 40);
    EXPECT_FALSE(cardIsFound(descriptor));
}

// Its own test: the child process runs this test alone from its start, so
// nothing before the selection has raised its peak.
TEST_F(DescriptorLimits, HugeLayoutSelectedThroughTheExportsInBoundedMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(selectHugeLayoutCardAndExit(), ::testing::ExitedWithCode(0), "");
}

} // namespace

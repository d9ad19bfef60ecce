// An I2C read, a memory word read and a 64 KiB flash window written and read
// back through the library's primitives, for both report layouts, checked
// against the card's state and the wire trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <ostream>
#include <vector>

#include "sim/i2c_bus.h"
#include "support/sim_card_fixture.h"

namespace telvoran::sim {
void PrintTo(const ReportLayout& layout, std::ostream* out) {
    *out << "flash reports of " << layout.kinds[0].outputLength << " bytes";
}
} // namespace telvoran::sim

namespace {

using namespace VideoConsoleCore;
using telvoran::sim::ReportLayout;
using telvoran::sim::TraceDirection;
using telvoran::sim::TraceEntry;

constexpr uint32_t kWindowAddress = 0x4F0000;
constexpr uint32_t kWindowLength = 0x10000;

std::vector<uint8_t> flashPattern() {
    std::vector<uint8_t> pattern(kWindowLength);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>((i >> 8) ^ (i * 13));
    }
    return pattern;
}

class EndToEnd : public telvoran::testing::SimCardTest, public ::testing::WithParamInterface<ReportLayout> {
protected:
    // One window, one report per chunk of (flash report length - 4) bytes.
    bool writeWindow(const std::vector<uint8_t>& data) {
        std::lock_guard lock(core.m_deviceLock);
        if (!core.flashAccess(AP_FLASH_BURST_LATER, 1, kWindowAddress, kWindowLength, nullptr)) {
            return false;
        }
        const size_t chunk = core.m_flashDataBufferLength - 4;
        for (size_t done = 0; done < data.size(); done += chunk) {
            const size_t n = std::min(chunk, data.size() - done);
            std::fill(core.m_flashDataBuffer.begin(), core.m_flashDataBuffer.end(), 0);
            std::copy_n(data.begin() + done, n, core.m_flashDataBuffer.begin() + 4);
            if (!core.sendOutputReport(HidCommandSpecTable[BURST_FLASH_WRITE], core.m_flashDataBuffer)) {
                return false;
            }
        }
        return true;
    }

    std::vector<uint8_t> readWindow() {
        std::lock_guard lock(core.m_deviceLock);
        std::vector<uint8_t> data;
        if (!core.flashAccess(AP_FLASH_BURST_LATER, 0, kWindowAddress, kWindowLength, nullptr)) {
            return data;
        }
        const size_t chunk = core.m_flashDataBufferLength - 4;
        while (data.size() < kWindowLength) {
            const auto answer = core.readInputReport(HidCommandSpecTable[BURST_FLASH_READ]);
            if (answer.empty()) {
                break;
            }
            const size_t n = std::min(chunk, kWindowLength - data.size());
            data.insert(data.end(), answer.begin(), answer.begin() + n);
        }
        return data;
    }
};

TEST_P(EndToEnd, IicMemoryWordAndFlashWindowOverTheWire) {
    const ReportLayout layout = GetParam();
    telvoran::sim::SimCardConfig config;
    config.layout = layout;
    const auto card = attachAndSelect(config);
    auto registers = std::make_shared<telvoran::sim::RegisterFileDevice>();
    registers->setRegister(0xA0, 0x0E);
    card->attachI2cDevice(0x1A, registers);
    card->setMemoryWord(0x3FF0000, 0x00000102);

    std::array<uint8_t, 256> iic{0xA0};
    ASSERT_TRUE(core.AccessIicData(kIicModeRead, 0x1A, 1, iic.data(), 1));
    EXPECT_EQ(iic[0], 0x00);
    EXPECT_EQ(iic[1], 0x0E);
    uint32_t word = 0;
    ASSERT_TRUE(core.memoryWordAccess(kMemoryWordRead, 0x3FF0000, &word));
    EXPECT_EQ(word, 0x00000102u);

    const auto pattern = flashPattern();
    card->clearTrace();
    ASSERT_TRUE(writeWindow(pattern));
    EXPECT_EQ(card->flashBytes(kWindowAddress, kWindowLength), pattern);
    EXPECT_EQ(readWindow(), pattern);

    const auto& flash = layout.kinds[0];
    const size_t chunk = flash.outputLength - 4u;
    const size_t reports = (kWindowLength + chunk - 1) / chunk;
    std::vector<TraceEntry> writes, reads;
    for (const TraceEntry& entry : card->trace()) {
        EXPECT_TRUE(entry.succeeded) << entry.number << ": " << entry.failure;
        if (entry.reportId != flash.reportId) {
            continue;
        }
        (entry.direction == TraceDirection::Output ? writes : reads).push_back(entry);
    }
    ASSERT_EQ(writes.size(), reports);
    ASSERT_EQ(reads.size(), reports);
    for (const TraceEntry& entry : writes) {
        ASSERT_EQ(entry.bytes.size(), flash.outputLength);
        EXPECT_EQ(entry.bytes[0], flash.reportId);
        EXPECT_TRUE(std::all_of(entry.bytes.begin() + 1, entry.bytes.begin() + 4, [](uint8_t b) { return b == 0; }));
    }
    const size_t lastCount = kWindowLength - (reports - 1) * chunk;
    const auto& last = writes.back().bytes;
    EXPECT_TRUE(std::all_of(last.begin() + 4 + lastCount, last.end(), [](uint8_t b) { return b == 0; }))
        << "a short last chunk is padded with zeros";
    for (const TraceEntry& entry : reads) {
        EXPECT_EQ(entry.declaredLength, flash.inputLength);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, EndToEnd,
                         ::testing::Values(telvoran::sim::defaultReportLayout(), telvoran::sim::smallReportLayout()),
                         [](const auto& param) { return param.index == 0 ? "Default" : "Small"; });

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "sim/i2c_bus.h"
#include "support/sim_card_fixture.h"

namespace {

using namespace VideoConsoleCore;
using telvoran::sim::RegisterFileDevice;
using telvoran::sim::SimCardConfig;
using telvoran::sim::TraceDirection;
using telvoran::sim::TraceEntry;

constexpr uint8_t kMcuAddress = 0x1A;
constexpr uint8_t kCommandReportId = 2;
constexpr uint8_t kIicReportId = 3;

// A report of `length` bytes that starts with `head` and is zero after it.
std::vector<uint8_t> report(std::vector<uint8_t> head, size_t length) {
    head.resize(length, 0);
    return head;
}

class TransferPrimitives : public telvoran::testing::SimCardTest {
protected:
    void SetUp() override {
        card = attachAndSelect();
        registers = std::make_shared<RegisterFileDevice>();
        card->attachI2cDevice(kMcuAddress, registers);
    }

    std::shared_ptr<telvoran::sim::SimCard> card;
    std::shared_ptr<RegisterFileDevice> registers;
};

TEST_F(TransferPrimitives, IicReadOfOneRegisterIsTheExactReportPair) {
    registers->setRegister(0xA0, 0x0E);
    std::array<uint8_t, 256> data{0xA0, 0x55};
    ASSERT_TRUE(core.AccessIicData(kIicModeRead, kMcuAddress, 1, data.data(), 1));

    const auto trace = card->trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].direction, TraceDirection::Output);
    EXPECT_EQ(trace[0].bytes, report({kIicReportId, 6, 0x07, 0x1A, 1, 0xA0, 1}, 192));
    EXPECT_EQ(trace[1].direction, TraceDirection::Input);
    EXPECT_EQ(trace[1].reportId, kIicReportId);
    EXPECT_EQ(trace[1].declaredLength, 0x0780u);
    // The answer is taken from byte 0: the card's 0 replaces the register
    // number, the register's value follows.
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[1], 0x0E);
}

TEST_F(TransferPrimitives, IicWriteChangesOnlyTheFirstDataByte) {
    std::array<uint8_t, 256> data{0x0F, 0x01};
    ASSERT_TRUE(core.AccessIicData(kIicModeWrite, kMcuAddress, 2, data.data(), 0));

    const auto trace = card->trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].bytes, report({kIicReportId, 6, 0x06, 0x1A, 2, 0x0F, 0x01}, 192));
    EXPECT_EQ(trace[1].declaredLength, 0x0680u);
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[1], 0x01);
    EXPECT_EQ(registers->registerValue(0x0F), 0x01);
}

TEST_F(TransferPrimitives, MemoryWordReadAndWrite) {
    card->setMemoryWord(0x3FF0000, 0x11223344);
    uint32_t value = 0;
    ASSERT_TRUE(core.memoryWordAccess(kMemoryWordRead, 0x3FF0000, &value));
    EXPECT_EQ(value, 0x11223344u);
    auto trace = card->trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].bytes, report({kCommandReportId, 6, 0x01, 0x00, 0x00, 0xFF, 0x03}, 16));
    EXPECT_EQ(trace[1].declaredLength, 0x0210u);
    EXPECT_EQ(trace[1].bytes, report({0x44, 0x33, 0x22, 0x11}, 16));

    card->clearTrace();
    value = 0xCAFEF00D;
    ASSERT_TRUE(core.memoryWordAccess(kMemoryWordWrite, 84, &value));
    EXPECT_EQ(card->memoryWord(84), 0xCAFEF00Du);
    trace = card->trace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].bytes, report({kCommandReportId, 10, 0x00, 84, 0, 0, 0, 0x0D, 0xF0, 0xFE, 0xCA}, 16));

    card->clearTrace();
    EXPECT_TRUE(core.memoryWordAccess(7, 84, &value)) << "other modes send nothing";
    EXPECT_TRUE(card->trace().empty());
}

TEST_F(TransferPrimitives, GpioSetWriteAndRead) {
    uint8_t value = 1;
    ASSERT_TRUE(core.gpioAccess(AP_GPIO_SET, 3, &value));
    value = 0x80;
    ASSERT_TRUE(core.gpioAccess(AP_GPIO_WRITE, 3, &value));
    EXPECT_EQ(card->gpioSetting(3), 1);
    EXPECT_EQ(card->gpioLevel(3), 0x80);

    value = 0;
    ASSERT_TRUE(core.gpioAccess(0, 3, &value));
    EXPECT_EQ(value, 0x80);
    const auto trace = card->trace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0].bytes, report({kCommandReportId, 4, 0x08, 3, 1}, 16));
    EXPECT_EQ(trace[1].bytes, report({kCommandReportId, 4, 0x09, 3, 0x80}, 16));
    EXPECT_EQ(trace[2].bytes, report({kCommandReportId, 3, 0x0A, 3}, 16));
    EXPECT_EQ(trace[3].declaredLength, 0x0A10u);
}

TEST_F(TransferPrimitives, FlashSingleReadZeroesTheBufferAndFillsOnlyOneReport) {
    std::vector<uint8_t> pattern(0x10000);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    ASSERT_TRUE(card->loadFlash(0x4F0000, pattern));
    std::vector<uint8_t> buffer(0x10000, 0xAA);
    ASSERT_TRUE(core.flashAccess(AP_FLASH_READ, 0, 0x4F0000, 0x10000, buffer.data()));

    constexpr size_t kReport = 4100;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + kReport, pattern.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + kReport, buffer.end(), [](uint8_t b) { return b == 0; }));
    const auto trace = card->trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].bytes, report({kCommandReportId, 7, 0x03, 0, 0x00, 0x00, 0x4F, 0x00}, 16));
    EXPECT_EQ(trace[1].bytes, report({kCommandReportId, 6, 0x05, 0x00, 0x00, 0x01, 0x00}, 16));
    EXPECT_EQ(trace[2].declaredLength, kReport) << "flash reads declare the plain length";
}

TEST_F(TransferPrimitives, FlashSingleWriteErasesTheSectorAndWritesOneReport) {
    const std::vector<uint8_t> old(64, 0x00);
    ASSERT_TRUE(card->loadFlash(0x510000, old));
    ASSERT_TRUE(card->loadFlash(0x520000, old));
    std::vector<uint8_t> data(16);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(0xF0 | i);
    }
    ASSERT_TRUE(core.flashAccess(AP_FLASH_WRITE, 1, 0x510000, 16, data.data()));
    EXPECT_EQ(card->flashBytes(0x510000, 16), data);
    EXPECT_EQ(card->flashBytes(0x510010, 4), (std::vector<uint8_t>(4, 0xFF))) << "the rest of the sector erased";
    EXPECT_EQ(card->flashBytes(0x520000, 4), (std::vector<uint8_t>(4, 0x00))) << "the next sector untouched";
    const auto trace = card->trace();
    ASSERT_EQ(trace.size(), 3u);
    std::vector<uint8_t> expected{1, 0, 0, 0};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(trace[2].bytes, report(expected, 4100));
}

TEST_F(TransferPrimitives, FailedAccessModeStopsBeforeSetLength) {
    card->failCommandCode(0x03);
    std::vector<uint8_t> buffer(64);
    EXPECT_FALSE(core.flashAccess(AP_FLASH_READ, 0, 0, 64, buffer.data()));
    EXPECT_FALSE(core.flashAccess(AP_FLASH_BURST_LATER, 0, 0, 64, nullptr));
    const auto trace = card->trace();
    ASSERT_EQ(trace.size(), 2u);
    for (const TraceEntry& entry : trace) {
        EXPECT_EQ(entry.bytes[2], 0x03);
        EXPECT_FALSE(entry.succeeded);
    }
}

TEST_F(TransferPrimitives, BurstLaterOpensTheWindowOnly) {
    ASSERT_TRUE(core.flashAccess(AP_FLASH_BURST_LATER, 2, 0x520000, 0x10000, nullptr));
    EXPECT_EQ(card->trace().size(), 2u);
    const auto window = card->flashWindow();
    EXPECT_TRUE(window.open);
    EXPECT_EQ(window.mode, 2);
    EXPECT_EQ(window.address, 0x520000u);
    EXPECT_EQ(window.length, 0x10000u);
}

TEST_F(TransferPrimitives, RequestsThatDoNotFitTheReportsAreRefusedUnsent) {
    registers->setRegister(0x00, 0x5A);
    std::vector<uint8_t> data(512, 0);
    // Default layout: I2C reports 192 out and 128 in, flash data 4100.
    const struct {
        const char* what;
        bool (*run)(VideoConsoleCoreImp&, uint8_t*);
        bool fits;
    } cases[] = {
        {"write of 187 bytes", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.AccessIicData(2, 0x1A, 187, d, 0); }, true},
        {"write of 188 bytes", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.AccessIicData(2, 0x1A, 188, d, 0); }, false},
        {"read writing 186 bytes", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.AccessIicData(3, 0x1A, 186, d, 1); }, true},
        {"read writing 187 bytes", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.AccessIicData(3, 0x1A, 187, d, 1); }, false},
        {"read of 127 bytes", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.AccessIicData(3, 0x1A, 1, d, 127); }, true},
        {"read of 128 bytes", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.AccessIicData(3, 0x1A, 1, d, 128); }, false},
        {"flash write of 4096 bytes", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.flashAccess(AP_FLASH_WRITE, 0, 0, 4096, d); }, true},
        {"flash write of 4097 bytes", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.flashAccess(AP_FLASH_WRITE, 0, 0, 4097, d); }, false},
        {"I2C mode 4", [](VideoConsoleCoreImp& c, uint8_t* d) { return c.AccessIicData(4, 0x1A, 1, d, 1); }, false},
    };
    std::vector<uint8_t> big(8192, 0x3C);
    for (const auto& c : cases) {
        card->clearTrace();
        uint8_t* buffer = std::string_view(c.what).starts_with("flash") ? big.data() : data.data();
        EXPECT_EQ(c.run(core, buffer), c.fits) << c.what;
        EXPECT_EQ(card->trace().empty(), !c.fits) << c.what;
        EXPECT_EQ(card->lastFailure(), "") << c.what;
    }
}

TEST_F(TransferPrimitives, NakedAddressFailsThePairedReadAndKeepsTheCallersBytes) {
    for (const uint8_t address : {uint8_t{0x50}, kMcuAddress}) {
        card->setI2cNak(kMcuAddress, address == kMcuAddress);
        card->clearTrace();
        std::array<uint8_t, 4> data{0xA0, 0x77};
        EXPECT_FALSE(core.AccessIicData(kIicModeRead, address, 1, data.data(), 1));
        EXPECT_EQ(data[0], 0xA0);
        EXPECT_EQ(data[1], 0x77);
        const auto trace = card->trace();
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_TRUE(trace[0].succeeded) << "the bridge takes the request";
        EXPECT_FALSE(trace[1].succeeded);
        EXPECT_EQ(trace[1].failure, "I2C address not acknowledged");
    }
}

TEST_F(TransferPrimitives, EveryPrimitiveFailsUnsentBeforeADeviceIsSetUp) {
    VideoConsoleCoreImp fresh;
    std::array<uint8_t, 256> data{0xA0};
    uint32_t word = 0;
    uint8_t level = 0;
    EXPECT_FALSE(fresh.AccessIicData(kIicModeRead, kMcuAddress, 1, data.data(), 1));
    EXPECT_FALSE(fresh.AccessIicData(kIicModeWrite, kMcuAddress, 1, data.data(), 0));
    EXPECT_FALSE(fresh.flashAccess(AP_FLASH_READ, 0, 0, 16, data.data()));
    EXPECT_FALSE(fresh.flashAccess(AP_FLASH_BURST_LATER, 0, 0, 16, nullptr));
    EXPECT_FALSE(fresh.gpioAccess(0, 1, &level));
    EXPECT_FALSE(fresh.memoryWordAccess(kMemoryWordRead, 0x3FF0000, &word));
    EXPECT_FALSE(fresh.memoryWordAccess(7, 0, &word));
    EXPECT_EQ(data[0], 0xA0);
    EXPECT_TRUE(card->trace().empty());
}

// The small layout: I2C answers of 64 bytes and flash reports of 64.
class SmallLayoutPrimitives : public telvoran::testing::SimCardTest {};

TEST_F(SmallLayoutPrimitives, DeclaredLengthsCarryTheCodeOnlyForCommandReports) {
    SimCardConfig config;
    config.layout = telvoran::sim::smallReportLayout();
    const auto card = attachAndSelect(config);
    card->attachI2cDevice(kMcuAddress, std::make_shared<RegisterFileDevice>());
    std::array<uint8_t, 256> data{0xA0};
    ASSERT_TRUE(core.AccessIicData(kIicModeRead, kMcuAddress, 1, data.data(), 1));
    std::vector<uint8_t> buffer(0x10000, 0xAA);
    ASSERT_TRUE(core.flashAccess(AP_FLASH_READ, 0, 0, 0x10000, buffer.data()));
    EXPECT_EQ(buffer[63], 0xFF);
    EXPECT_EQ(buffer[64], 0x00);

    const auto trace = card->trace();
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(trace[1].declaredLength, 0x0740u);
    EXPECT_EQ(trace[4].declaredLength, 0x0040u);
}

} // namespace

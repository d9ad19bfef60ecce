// The simulated microcontroller taken at its word: register transfers as
// the card's I2C bus hands them over.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "sim/sim_microcontroller.h"
#include "sim/sim_models.h"

namespace {

using namespace std::chrono_literals;
using telvoran::sim::McuFirmwareVersion;
using telvoran::sim::SimBus;
using telvoran::sim::SimCardConfig;
using telvoran::sim::SimMicrocontroller;

using Bytes = std::vector<uint8_t>;

class SimulatedMicrocontroller : public ::testing::Test {
protected:
    // One register read as the card's bus does it: the register number,
    // then the read.
    std::optional<Bytes> readRegister(uint8_t reg, size_t count) {
        const uint8_t address[] = {reg};
        Bytes out(count, 0xEE);
        if (!mcu.write(address) || !mcu.read(out)) {
            return std::nullopt;
        }
        return out;
    }
    bool writeRegister(Bytes bytes) { return mcu.write(bytes); }

    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock scopedClock{clock};
    SimMicrocontroller mcu;
};

TEST_F(SimulatedMicrocontroller, AnswersOnlyReadsOfTheRegisterJustAddressed) {
    Bytes out(1);
    EXPECT_FALSE(mcu.read(out)) << "no register addressed";
    EXPECT_EQ(readRegister(0xA0, 1), (Bytes{0x0E}));
    EXPECT_FALSE(mcu.read(out)) << "an address serves one read";
    EXPECT_TRUE(writeRegister({0xA0}));
    EXPECT_TRUE(writeRegister({0x10, 0x33}));
    EXPECT_FALSE(mcu.read(out)) << "a write in between ends the addressing";
}

TEST_F(SimulatedMicrocontroller, RefusesRegistersAndWidthsItDoesNotHave) {
    EXPECT_EQ(readRegister(0xA2, 4), (Bytes{0x80, 0x02, 0x02, 0xFF}));
    EXPECT_EQ(readRegister(0xA2, 1), (Bytes{0x80})) << "the codec id alone";
    EXPECT_FALSE(readRegister(0xA2, 5));
    EXPECT_FALSE(readRegister(0xA0, 2));
    EXPECT_FALSE(readRegister(0x0D, 1)) << "not in the map";
    EXPECT_FALSE(readRegister(0xC8, 1)) << "write only";
    EXPECT_FALSE(writeRegister({0xA0, 0x01})) << "read only";
    EXPECT_FALSE(writeRegister({0x10, 0x01, 0x02})) << "one data byte only";
    EXPECT_FALSE(writeRegister({0xE2, 0x65})) << "no boot loader to take commands";

    mcu.nakRegister(0xA1);
    EXPECT_FALSE(readRegister(0xA1, 1));
    const auto accesses = mcu.accesses();
    ASSERT_FALSE(accesses.empty());
    EXPECT_EQ(accesses.back().reg, 0xA1);
    EXPECT_FALSE(accesses.back().acknowledged);
}

TEST_F(SimulatedMicrocontroller, RefusesMalformedBridgeFrames) {
    const std::vector<std::pair<const char*, Bytes>> frames = {
        {"address length 0", {0xCD, 0x81, 0x34, 0x00, 0x02}},
        {"address length 5", {0xCD, 0x81, 0x34, 0x05, 1, 2, 3, 4, 5, 0x02}},
        {"count 0", {0xCD, 0x81, 0x34, 0x01, 0xFE, 0x00}},
        {"read with data", {0xCD, 0x81, 0x34, 0x01, 0xFE, 0x02, 0x00}},
        {"write short of its data", {0xCD, 0x01, 0x34, 0x01, 0xFE, 0x02, 0x00}},
        {"reserved bits", {0xCD, 0x85, 0x34, 0x01, 0xFE, 0x02}},
        {"cut short", {0xCD, 0x81, 0x34}},
    };
    for (const auto& [name, frame] : frames) {
        EXPECT_FALSE(writeRegister(frame)) << name;
    }
    EXPECT_TRUE(mcu.bridgeFrames().empty());
    EXPECT_FALSE(readRegister(0xCE, 1)) << "no transfer to take data from";
}

TEST_F(SimulatedMicrocontroller, BridgeReadsTheSplitterEdidAfterItsFetchSequence) {
    telvoran::sim::Edid edid{};
    for (size_t i = 0; i < edid.size(); ++i) {
        edid[i] = static_cast<uint8_t>(0xFF - i);
    }
    mcu.edidSource()->setEdid(edid);
    const Bytes setup[] = {{0x2E, 0x09}, {0x29, 0xA0}, {0x2A, 0x00}, {0x2B, 0x20}, {0x2C, 0x00}, {0x2D, 0x00},
                           {0x2E, 0x03}};
    for (const Bytes& write : setup) {
        ASSERT_TRUE(writeRegister({0xCD, 0x00, 0x6A, 0x01, write[0], 0x01, write[1]}));
    }
    ASSERT_TRUE(writeRegister({0xCD, 0x80, 0x6A, 0x01, 0x30, 0x20}));
    EXPECT_EQ(readRegister(0xCF, 1), (Bytes{0x00}));
    EXPECT_EQ(readRegister(0xCE, 32), Bytes(edid.begin(), edid.begin() + 32));
    EXPECT_FALSE(readRegister(0xCE, 32)) << "the data is handed out once";

    mcu.setEdidReadTimeout(true);
    ASSERT_TRUE(writeRegister({0xCD, 0x80, 0x6A, 0x01, 0x30, 0x20}));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(readRegister(0xCF, 1), (Bytes{0x01}));
    }
    EXPECT_FALSE(readRegister(0xCE, 32));
    ASSERT_TRUE(writeRegister({0xCD, 0x81, 0x34, 0x01, 0xFE, 0x02})) << "other chips still answer";
    EXPECT_EQ(readRegister(0xCF, 1), (Bytes{0x00}));
    EXPECT_EQ(readRegister(0xCE, 2), (Bytes{0x10, 0xEC}));
}

TEST_F(SimulatedMicrocontroller, AudioCodecChipsFollowTheCodecId) {
    struct Row {
        uint8_t codecId;
        uint8_t device, reg;
        Bytes answer;
    };
    const std::vector<Row> rows = {
        {0x00, 0x34, 0xFE, {0x10, 0xEC}}, {0x01, 0x36, 0xFE, {0x10, 0xEC}}, {0x02, 0x34, 0x7E, {0x00, 0x1A}},
        {0x04, 0x38, 0xFE, {0x10, 0xEC}}, {0x80, 0x34, 0xFE, {0x10, 0xEC}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.codecId));
        mcu.fitAudioCodec(row.codecId);
        ASSERT_TRUE(writeRegister({0xCD, 0x81, row.device, 0x01, row.reg, 0x02}));
        EXPECT_EQ(readRegister(0xCE, 2), row.answer);
    }
    mcu.fitAudioCodec(0x03);
    ASSERT_TRUE(writeRegister({0xCD, 0x81, 0x34, 0x01, 0xFE, 0x02}));
    EXPECT_FALSE(readRegister(0xCE, 2)) << "no codec chip answers for id 3";
}

TEST_F(SimulatedMicrocontroller, RecordsLightsWithTheirTimes) {
    ASSERT_TRUE(writeRegister({0xC8, 0x81}));
    clock.sleepFor(400ms);
    ASSERT_TRUE(writeRegister({0xC8, 0x83}));
    const auto leds = mcu.gpioLedWrites();
    ASSERT_EQ(leds.size(), 2u);
    EXPECT_EQ(leds[0].value, 0x81);
    EXPECT_EQ(leds[1].value, 0x83);
    EXPECT_EQ(leds[1].at - leds[0].at, 400ms);

    ASSERT_TRUE(writeRegister({0xCD, 0x02, 0xCE, 0x01, 0x00, 0x02, 0x81, 0x60}));
    const auto writes = mcu.lightController()->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0x00);
    EXPECT_EQ(writes[0].data, (Bytes{0x81, 0x60}));
}

TEST_F(SimulatedMicrocontroller, SavesReportBusyThenTheirResult) {
    mcu.setSaveBusyReads(2);
    ASSERT_TRUE(writeRegister({0xBC, 0x01}));
    EXPECT_EQ(readRegister(0xBC, 1), (Bytes{0x01}));
    EXPECT_EQ(readRegister(0xBC, 1), (Bytes{0x01}));
    EXPECT_EQ(readRegister(0xBC, 1), (Bytes{0x00}));
    EXPECT_EQ(mcu.audioSaveCount(), 1u);

    Bytes ledSave{0xBC, 0x02, 0, 0, 0, 0};
    for (int i = 0; i < 80; ++i) {
        ledSave.push_back(static_cast<uint8_t>(i + 1));
    }
    mcu.setSaveBusyReads(0);
    mcu.setSaveResult(0x20);
    ASSERT_TRUE(writeRegister(ledSave));
    const auto block = readRegister(0xBC, 85);
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)[0], 0x20);
    EXPECT_EQ(Bytes(block->begin() + 1, block->begin() + 5), Bytes(4, 0));
    EXPECT_EQ((*block)[5], 1);
    EXPECT_EQ((*block)[84], 80) << "the whole table, its last slots included";
    EXPECT_FALSE(readRegister(0xBC, 86)) << "no more than the block holds";
    EXPECT_FALSE(writeRegister({0xBC, 0x02, 0, 0, 0, 0})) << "an LED save carries its table";
}

TEST_F(SimulatedMicrocontroller, JumpsIntoItsBootLoaderAndHandsCommandsToTheHook) {
    EXPECT_EQ(readRegister(0xE0, 1), (Bytes{0x01}));
    ASSERT_TRUE(writeRegister({0xEE, 0x01}));
    EXPECT_EQ(readRegister(0xE0, 1), (Bytes{0x00}));

    Bytes taken;
    mcu.setCommandHook([&taken](SimMicrocontroller& self, std::span<const uint8_t> command) {
        taken.assign(command.begin(), command.end());
        self.setBusyReads(2);
        return true;
    });
    ASSERT_TRUE(writeRegister({0xE2, 'e', 0x00, 0x00, 0x00, 0x10, 0x00, 0x03, 0x80}));
    EXPECT_EQ(taken, (Bytes{'e', 0x00, 0x00, 0x00, 0x10, 0x00, 0x03, 0x80}));
    EXPECT_EQ(readRegister(0xE1, 1), (Bytes{0x01}));
    EXPECT_EQ(readRegister(0xE1, 1), (Bytes{0x01}));
    EXPECT_EQ(readRegister(0xE1, 1), (Bytes{0x00}));
}

TEST(SimulatedCardFirmware, CardCarriesItsMicrocontrollerAndBridgeVersions) {
    auto card = SimBus::instance().attach({});
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->microcontroller(), nullptr);
    EXPECT_EQ(card->i2cDevice(0x1A), card->microcontroller());
    Bytes version = card->flashBytes(0x4F0000, 16);
    EXPECT_EQ(version, Bytes({'2', '4', '.', '1', '0', '.', '2', '2', '.', '0', '1', 0, 0, 0, 0, 0}));
    EXPECT_EQ(card->flashBytes(0x70000, 1), Bytes{0x01});
    EXPECT_EQ(card->memoryWord(84), 0x24u);
    EXPECT_EQ(card->memoryWord(96), 0x01u);

    SimCardConfig bare;
    bare.microcontroller.reset();
    auto bareCard = SimBus::instance().attach(bare);
    ASSERT_NE(bareCard, nullptr);
    EXPECT_EQ(bareCard->microcontroller(), nullptr);
    EXPECT_EQ(bareCard->i2cDevice(0x1A), nullptr);

    SimCardConfig tooLong;
    tooLong.bridgeFirmware.versionText = std::string(17, '1');
    EXPECT_EQ(SimBus::instance().attach(tooLong), nullptr);
    SimBus::instance().detachAll();
}

TEST(SimulatedCardFirmware, NamedModelsRunOneVersionBelowTheShippedFirmware) {
    struct Row {
        const char* model;
        McuFirmwareVersion shipped, running;
    };
    const std::vector<Row> rows = {
        {"TARN", {0x0E, 0x07, {0x80, 0x02, 0x02, 0xFF}}, {0x0E, 0x06, {0x80, 0x02, 0x02, 0xFF}}},
        {"PELL", {0x0D, 0x04, {0x80, 0x00, 0x02, 0xFF}}, {0x0D, 0x03, {0x80, 0x00, 0x02, 0xFF}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        EXPECT_EQ(telvoran::sim::shippedMcuFirmware(row.model), row.shipped);
        const auto config = telvoran::sim::modelConfig(row.model, 1);
        ASSERT_TRUE(config && config->microcontroller);
        EXPECT_EQ(config->microcontroller->firmware, row.running);
    }
    EXPECT_FALSE(telvoran::sim::shippedMcuFirmware("NOPE"));
}

} // namespace

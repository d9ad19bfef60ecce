/*
 * Tests the controller's access to the simulated microcontroller: plain register reads and writes,
 * the presence probe Check_Is_MCU_OnBoard, and the I2C bridge that forwards reads and writes to
 * chips behind the microcontroller. A bridge read writes a frame that starts with register number
 * 0xCD, polls 0xCF until it is no longer busy, then reads 0xCE. The fixture helpers pick those
 * reads out of the register trace. The fixture's clock records sleeps, so timing is checked as
 * exact elapsed durations. Table rows call freshCard() wherever arranged state must not carry into
 * the next row.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "card/mcu_bridge_frame.h"

namespace {

using namespace std::chrono_literals;
using telvoran::sim::SimCard;
using telvoran::sim::SimMicrocontroller;
using VideoConsoleCore::McuBridgeStatus;
using VideoConsoleCore::VideoConsoleCoreImp;

using Bytes = std::vector<uint8_t>;

class McuAccess : public telvoran::testing::CardTest {
protected:
    // Keeps only the 0xCF reads, one per bridge status poll.
    std::vector<uint8_t> statusReads() const {
        std::vector<uint8_t> reads;
        for (uint8_t reg : registersRead()) {
            if (reg == 0xCF) {
                reads.push_back(reg);
            }
        }
        return reads;
    }
    // True once 0xCE was read, that is, once the bridge read got past polling.
    bool dataRegisterRead() const {
        const auto reads = registersRead();
        return std::find(reads.begin(), reads.end(), 0xCE) != reads.end();
    }
};

TEST_F(McuAccess, RegisterReadAndWriteGoToTheirRegisters) {
    mcu->setRegister(0x10, 0x42);
    uint8_t value = 0;
    EXPECT_TRUE(core.mcuRegRead(0x10, &value));
    EXPECT_EQ(value, 0x42);

    // The simulated microcontroller puts a value written to 0xA18's write side, 0x18, into read
    // register 0x13. The read trace then shows only 0x10, so the write added no reads.
    EXPECT_TRUE(core.mcuRegWrite(0x18, 0x01));
    EXPECT_EQ(mcu->registerValue(0x13), 0x01) << "the mute write side lands in its read side";
    EXPECT_EQ(iicReadRegisters(), (Bytes{0x10}));
}

TEST_F(McuAccess, FailedRegisterReadHandsBackZero) {
    mcu->nakRegister(0x10);
    uint8_t value = 0x99;
    // A failed read writes 0 through the pointer rather than leaving the caller's 0x99.
    EXPECT_FALSE(core.mcuRegRead(0x10, &value));
    EXPECT_EQ(value, 0);

    // A default-constructed controller has no device selected. Its read fails without touching the
    // card but still zeroes the output.
    VideoConsoleCoreImp unselected;
    value = 0x99;
    card->clearTrace();
    EXPECT_FALSE(unselected.mcuRegRead(0xA0, &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(card->trace().empty());
}

struct PresenceCase {
    const char* name;
    std::function<void(SimCard&, SimMicrocontroller&)> arrange;
    bool present;
    std::string text;
    Bytes probed;
    std::chrono::milliseconds slept;
};

// Probes 0xA0, then 0xA1, then 0xFD, stopping at the first that answers with something other than
// 0xFF. It sleeps 10 ms after the first failed probe and 50 ms after the second, so three probes
// cost 60 ms and one costs nothing. The report's info text lists each probe with its outcome.
TEST_F(McuAccess, PresenceProbesUpToThreeRegisters) {
    const std::vector<PresenceCase> cases = {
        {"answers at once", [](SimCard&, SimMicrocontroller&) {}, true, "[Check_MCU] 0xA0:true", {0xA0}, 0ms},
        {"0xA0 reads 0xFF",
         [](SimCard&, SimMicrocontroller& m) { m.setFirmwareVersion({0xFF, 0x07, {0x80, 0x02, 0x02, 0xFF}}); },
         true, "[Check_MCU] 0xA0:false, 0xA1:true", {0xA0, 0xA1}, 10ms},
        {"only the boot-loader version answers",
         [](SimCard&, SimMicrocontroller& m) {
             m.nakRegister(0xA0);
             m.nakRegister(0xA1);
         },
         true, "[Check_MCU] 0xA0:false, 0xA1:false, 0xFD:true", {0xA0, 0xA1, 0xFD}, 60ms},
        {"every register reads 0xFF",
         [](SimCard&, SimMicrocontroller& m) {
             // Here 0xA0, 0xA1 and the boot-loader register all read 0xFF, so every probe fails
             // even though each answers.
             m.setFirmwareVersion({0xFF, 0xFF, {}});
             m.setBootLoaderVersion(0xFF);
         },
         false, "[Check_MCU] 0xA0:false, 0xA1:false, 0xFD:false", {0xA0, 0xA1, 0xFD}, 60ms},
        {"no microcontroller", [](SimCard& c, SimMicrocontroller&) { c.setI2cNak(0x1A, true); }, false,
         "[Check_MCU] 0xA0:false, 0xA1:false, 0xFD:false", {0xA0, 0xA1, 0xFD}, 60ms},
    };
    for (const PresenceCase& row : cases) {
        SCOPED_TRACE(row.name);
        freshCard();
        row.arrange(*card, *mcu);
        const auto before = clock.elapsed();

        EXPECT_EQ(core.Check_Is_MCU_OnBoard(), row.present);
        EXPECT_EQ(clock.elapsed() - before, row.slept);
        EXPECT_EQ(iicReadRegisters(), row.probed);
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_EQ(reported()[0].info, row.text);
        EXPECT_FALSE(reported()[0].usbFwText || reported()[0].mcuFwText);
        // The report flag is back at 0 after every call.
        EXPECT_EQ(core.m_reportMcuCheck, 0);
        EXPECT_EQ(debug.text(), "") << "the outcome reaches the callback only";
        // The file log may hold transfer failure lines only; the probe writes none itself.
        for (const std::string& line : fileLogLines()) {
            EXPECT_EQ(line, "AccessIicData write IsHidError") << "only the transfer logs its failures";
        }
    }
}

TEST_F(McuAccess, ProbeOutsideThePresenceExportReportsNothing) {
    // Called directly, Check_MCU probes without reporting; only the export reports.
    EXPECT_TRUE(core.Check_MCU());
    EXPECT_TRUE(reported().empty());

    // A callback that throws does not end the check, nor leave it reporting.
    core.Open_CB_Device_StateInfo([](DeviceStateInfo*) -> bool { throw std::runtime_error("caller's fault"); });
    EXPECT_TRUE(core.Check_Is_MCU_OnBoard());
    EXPECT_EQ(core.m_reportMcuCheck, 0);
}

TEST_F(McuAccess, PresenceExportRefusesBeforeInitAndSelectionButNotDuringAnUpdate) {
    struct Row {
        const char* name;
        uint8_t initialized, selected;
        uint32_t updateState;
        bool result;
        std::string debugText;
    };
    // An update in progress blocks the version reads but not this check, which runs and reports.
    const std::vector<Row> rows = {
        {"not initialised", 0, 1, VideoConsoleCore::kIdle, false,
         "Please Initialization First!  ->  KOVRSDK_Init()\n"},
        {"nothing selected", 1, 0, VideoConsoleCore::kIdle, false,
         "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"},
        {"update running", 1, 1, VideoConsoleCore::kUpdating, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        core.m_initialized = row.initialized;
        core.m_deviceSelected = row.selected;
        core.m_updateState = row.updateState;
        EXPECT_EQ(core.Check_Is_MCU_OnBoard(), row.result);
        EXPECT_EQ(debug.text(), row.debugText);
        // Card traffic happens exactly when the call gets past its guards.
        EXPECT_EQ(card->trace().empty(), !row.result);
        EXPECT_EQ(reported().size(), row.result ? 1u : 0u);
    }
}

struct FrameCase {
    uint8_t bus, device;
    uint32_t address;
    uint8_t addressLength, count;
    Bytes frame;  // after the register number 0xCD
};

TEST_F(McuAccess, BridgeReadSendsTheFrameItIsAskedFor) {
    // Read frames are 0x80 | bus, device, address length, the address big-endian, then the count.
    // For example, {1, 0x34, 0x1234, 2, 2} gives 81 34 02 12 34 02. With length 1 only the low
    // byte 0x34 is sent. Bus 5 produces the same first byte 0x81 as bus 1.
    const std::vector<FrameCase> cases = {
        {1, 0x34, 0xFE, 1, 2, {0x81, 0x34, 0x01, 0xFE, 0x02}},
        {1, 0x34, 0x1234, 2, 2, {0x81, 0x34, 0x02, 0x12, 0x34, 0x02}},
        {1, 0x34, 0x1234, 1, 2, {0x81, 0x34, 0x01, 0x34, 0x02}},
        {0, 0x6A, 0x123456, 3, 1, {0x80, 0x6A, 0x03, 0x12, 0x34, 0x56, 0x01}},
        {2, 0xCE, 0x12345678, 4, 3, {0x82, 0xCE, 0x04, 0x12, 0x34, 0x56, 0x78, 0x03}},
        {5, 0x34, 0xFE, 1, 2, {0x81, 0x34, 0x01, 0xFE, 0x02}},
    };
    for (const FrameCase& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.frame));
        // Clearing records leaves only this call's frame.
        mcu->clearRecords();
        std::array<uint8_t, 4> out{};
        core.MCU_I2C_Bridge_Read(row.bus, row.device, row.address, row.addressLength, out.data(), row.count);
        const auto frames = mcu->bridgeFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].raw, row.frame);
    }
}

TEST_F(McuAccess, BridgeReadBringsBackTheChipsBytes) {
    std::array<uint8_t, 3> out{0xAA, 0xAA, 0xAA};
    // The simulated chip at 0x34 returns 0x10 0xEC from 0xFE. A count of 2 leaves the third byte
    // at 0xAA, and the register reads are one status poll and one data read.
    ASSERT_TRUE(core.MCU_I2C_Bridge_Read(1, 0x34, 0xFE, 1, out.data(), 2));
    EXPECT_EQ(out, (std::array<uint8_t, 3>{0x10, 0xEC, 0xAA}));
    EXPECT_EQ(registersRead(), (Bytes{0xCF, 0xCE}));

    out.fill(0xAA);
    EXPECT_FALSE(core.MCU_I2C_Bridge_Read(1, 0x50, 0xFE, 1, out.data(), 2)) << "no chip at 0x50";
    // A failed bridge read leaves the caller's buffer untouched.
    EXPECT_EQ(out[0], 0xAA);
}

TEST_F(McuAccess, BridgeReadRefusesWhatItCannotSendOrCarry) {
    struct Row {
        const char* name;
        uint8_t addressLength, count;
        bool withOutput;
    };
    // Refused with no card traffic: address length outside 1 to 4, count 0, count 128, and a null
    // output. The final call shows 127 is the largest accepted count.
    const std::vector<Row> rows = {
        {"address length 0", 0, 2, true},
        {"address length 5", 5, 2, true},
        {"count 0", 1, 0, true},
        {"more than one answer report carries", 1, 128, true},
        {"no output buffer", 1, 2, false},
    };
    std::array<uint8_t, 256> out{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        card->clearTrace();
        EXPECT_FALSE(core.MCU_I2C_Bridge_Read(1, 0x34, 0xFE, row.addressLength, row.withOutput ? out.data() : nullptr,
                                              row.count));
        EXPECT_TRUE(card->trace().empty());
    }
    EXPECT_TRUE(core.MCU_I2C_Bridge_Read(1, 0x34, 0xFE, 1, out.data(), 127)) << "the longest answer";
}

TEST_F(McuAccess, BridgeStatusIsPolledTenTimesAtMost) {
    struct Row {
        const char* name;
        std::function<void(SimMicrocontroller&)> arrange;
        bool result;
        size_t statusReads;
        std::chrono::milliseconds slept;
        bool dataRead;
    };
    // Status is polled up to ten times with 100 ms between polls. Busy for three reads gives four
    // polls and 300 ms. Staying busy ends after ten polls and 900 ms without reading data. An
    // unreadable status stops at once with no sleep.
    const std::vector<Row> rows = {
        {"idle at once", [](SimMicrocontroller&) {}, true, 1, 0ms, true},
        {"busy for three reads", [](SimMicrocontroller& m) { m.setBridgeBusyReads(3); }, true, 4, 300ms, true},
        {"busy for nine reads", [](SimMicrocontroller& m) { m.setBridgeBusyReads(9); }, true, 10, 900ms, true},
        {"stays busy", [](SimMicrocontroller& m) { m.setBridgeStuckBusy(true); }, false, 10, 900ms, false},
        {"status unreadable", [](SimMicrocontroller& m) { m.nakRegister(0xCF); }, false, 1, 0ms, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        row.arrange(*mcu);
        const auto before = clock.elapsed();
        std::array<uint8_t, 2> out{};
        EXPECT_EQ(core.MCU_I2C_Bridge_Read(1, 0x34, 0xFE, 1, out.data(), 2), row.result);
        EXPECT_EQ(statusReads().size(), row.statusReads);
        EXPECT_EQ(clock.elapsed() - before, row.slept);
        EXPECT_EQ(dataRegisterRead(), row.dataRead);
    }
}

TEST_F(McuAccess, BridgeWriteCarriesItsDataToTheChip) {
    const Bytes colours{0x0F, 0xFF, 0x00, 0xA0};
    ASSERT_TRUE(core.mcuBridgeWrite(2, 0xCE, 0x03, 1, colours));
    const auto frames = mcu->bridgeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // Write frames lack the 0x80 read flag: bus, device, address length, the address, the data
    // length (4), then the data.
    EXPECT_EQ(frames[0].raw, (Bytes{0x02, 0xCE, 0x01, 0x03, 0x04, 0x0F, 0xFF, 0x00, 0xA0}));
    const auto writes = mcu->lightController()->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0x03);
    EXPECT_EQ(writes[0].data, colours);
    // pollMcuBridgeStatus reads the same status the bridge calls poll, giving Idle normally and
    // Busy once the simulated bridge is stuck.
    EXPECT_EQ(core.pollMcuBridgeStatus(), McuBridgeStatus::Idle);
    mcu->setBridgeStuckBusy(true);
    EXPECT_EQ(core.pollMcuBridgeStatus(), McuBridgeStatus::Busy);
}

TEST(McuBridgeFrames, WriteFramesFitOneI2cWrite) {
    using VideoConsoleCore::mcuBridgeWriteFrame;
    // The frame, register byte 0xCD included, is capped at 255 bytes. Six header bytes leave room
    // for 249 data bytes, and 250 is refused.
    const Bytes longest(249, 0x5A);  // 6 frame bytes + 249 = 255
    const auto frame = mcuBridgeWriteFrame(0, 0x6A, 0x2E, 1, longest);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 255u);
    EXPECT_EQ(Bytes(frame->begin(), frame->begin() + 6), (Bytes{0xCD, 0x00, 0x6A, 0x01, 0x2E, 249}));

    EXPECT_FALSE(mcuBridgeWriteFrame(0, 0x6A, 0x2E, 1, Bytes(250, 0x5A))) << "one byte too long";
    EXPECT_FALSE(mcuBridgeWriteFrame(0, 0x6A, 0x2E, 1, Bytes{})) << "nothing to write";
    EXPECT_FALSE(mcuBridgeWriteFrame(0, 0x6A, 0x2E, 0, Bytes{1})) << "address length 0";
    EXPECT_FALSE(mcuBridgeWriteFrame(0, 0x6A, 0x2E, 5, Bytes{1})) << "address length 5";
}

} // namespace

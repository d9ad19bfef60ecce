// The simulated microcontroller's boot loader taken at its word: commands
// as the card's I2C bus hands them over, its flash, busy flag and restart.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/clock.h"
#include "sim/sim_microcontroller.h"

namespace {

using telvoran::sim::BootLoaderFailure;
using telvoran::sim::McuFirmwareVersion;
using telvoran::sim::SimBootLoader;
using telvoran::sim::SimMicrocontroller;
using Bytes = std::vector<uint8_t>;

Bytes areaCommand(char operation, uint32_t address, uint16_t count) {
    return {0xE2, static_cast<uint8_t>(operation), 0x00, static_cast<uint8_t>(address >> 24),
            static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
}

Bytes blockCommand(char operation, uint32_t address, const Bytes& data) {
    Bytes command = areaCommand(operation, address, 1);
    command.insert(command.end(), data.begin(), data.end());
    return command;
}

class SimulatedBootLoader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mcu.write(Bytes{0xEE, 0x01})); }

    std::optional<uint8_t> readByte(uint8_t reg) {
        const uint8_t address[] = {reg};
        Bytes out(1);
        if (!mcu.write(address) || !mcu.read(out)) {
            return std::nullopt;
        }
        return out[0];
    }
    // Writes a command and polls until it has run, as the host does.
    bool send(const Bytes& command) {
        const bool taken = mcu.write(command);
        busyReads();
        return taken;
    }
    // Reads of 0xE1 until it reads 0 (at most 10); how many read busy.
    int busyReads() {
        for (int reads = 0; reads < 10; ++reads) {
            if (readByte(0xE1) == 0) {
                return reads;
            }
        }
        return 10;
    }

    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock scopedClock{clock};
    SimMicrocontroller mcu;
};

TEST_F(SimulatedBootLoader, AnswersOnlyItsOwnRegistersAndTheUpdateLight) {
    EXPECT_EQ(readByte(0xE0), 0x00);
    EXPECT_EQ(readByte(0xFD), 0x01);
    EXPECT_EQ(readByte(0xE1), 0x00);
    EXPECT_TRUE(mcu.write(Bytes{0xC8, 0x81}));
    EXPECT_FALSE(readByte(0xA0)) << "the application's version registers are gone";
    EXPECT_FALSE(readByte(0x0C));
    EXPECT_FALSE(mcu.write(Bytes{0x10, 0x33}));
    EXPECT_FALSE(mcu.write(Bytes{0xEE, 0x01}));

    SimMicrocontroller application;
    EXPECT_FALSE(application.write(areaCommand('e', 0x1000, 1))) << "the application takes no commands";
}

TEST_F(SimulatedBootLoader, RefusesMalformedCommands) {
    const Bytes block(128, 0x5A);
    struct Row {
        const char* name;
        Bytes command;
    };
    Bytes reservedSet = areaCommand('e', 0x1000, 1);
    reservedSet[2] = 0x01;
    Bytes shortBlock = blockCommand('w', 0x1000, block);
    shortBlock.pop_back();
    const std::vector<Row> rows = {
        {"too short", {0xE2, 'e', 0x00, 0x00}},
        {"unknown operation", areaCommand('x', 0x1000, 1)},
        {"reserved byte set", reservedSet},
        {"below the application", areaCommand('e', 0x0F80, 1)},
        {"not on a block", areaCommand('e', 0x1001, 1)},
        {"no blocks", areaCommand('e', 0x1000, 0)},
        {"past the area", areaCommand('e', 0x1000, 897)},
        {"erase with data", blockCommand('e', 0x1000, block)},
        {"write without data", areaCommand('w', 0x1000, 1)},
        {"write of two blocks", [&] {
             Bytes command = blockCommand('w', 0x1000, block);
             command[8] = 2;
             return command;
         }()},
        {"write one byte short", shortBlock},
        {"write past the area", blockCommand('w', 0x1000 + 114688, block)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(mcu.write(row.command));
    }
    EXPECT_TRUE(mcu.bootLoader().commands().empty());
    EXPECT_TRUE(mcu.write(areaCommand('e', 0x1000, 896))) << "the whole area";
}

TEST_F(SimulatedBootLoader, ProgramsOnlyErasedBitsAndVerifiesWhatItHolds) {
    const Bytes first(128, 0xF0);
    const Bytes second(128, 0x3C);
    ASSERT_FALSE(send(areaCommand('b', 0x1000, 1))) << "the shipped application is not blank";
    ASSERT_TRUE(send(areaCommand('e', 0x1000, 2)));
    EXPECT_TRUE(send(areaCommand('b', 0x1000, 2)));
    EXPECT_TRUE(send(blockCommand('w', 0x1080, first)));
    EXPECT_FALSE(send(areaCommand('b', 0x1000, 2)));
    EXPECT_TRUE(send(blockCommand('w', 0x1080, second)));
    EXPECT_EQ(mcu.bootLoader().flash(0x1080, 128), Bytes(128, 0x30)) << "a second write only clears bits";
    EXPECT_FALSE(send(blockCommand('v', 0x1080, second)));
    EXPECT_TRUE(send(blockCommand('v', 0x1080, Bytes(128, 0x30))));
}

TEST_F(SimulatedBootLoader, IsBusyForItsPollsAfterEachCommandAndLatchesAFailureWhenAsked) {
    EXPECT_TRUE(mcu.write(areaCommand('e', 0x1000, 1)));
    EXPECT_EQ(busyReads(), 1);
    mcu.bootLoader().setBusyPolls(3);
    EXPECT_TRUE(mcu.write(areaCommand('b', 0x1000, 1)));
    EXPECT_EQ(busyReads(), 3);

    mcu.bootLoader().setFailureMode(BootLoaderFailure::LatchBusy);
    mcu.bootLoader().failBlock('w', 0);
    EXPECT_TRUE(mcu.write(blockCommand('w', 0x1000, Bytes(128, 0)))) << "taken, then never done";
    EXPECT_EQ(busyReads(), 10);
    EXPECT_FALSE(mcu.write(blockCommand('w', 0x1000, Bytes(128, 0)))) << "still busy";
    mcu.bootLoader().clearFaults();
    EXPECT_TRUE(mcu.write(blockCommand('w', 0x1000, Bytes(128, 0))));
    EXPECT_EQ(busyReads(), 3);

    mcu.bootLoader().setStayBusy(true);
    EXPECT_EQ(busyReads(), 10);
}

TEST_F(SimulatedBootLoader, RefusesACommandWhileTheLastOneRuns) {
    mcu.bootLoader().setBusyPolls(2);
    ASSERT_TRUE(mcu.write(areaCommand('e', 0x1000, 2)));
    EXPECT_FALSE(mcu.write(areaCommand('b', 0x1000, 2))) << "written without polling";
    EXPECT_EQ(readByte(0xE1), 0x01);
    EXPECT_FALSE(mcu.write(areaCommand('b', 0x1000, 2))) << "polled, but still busy";
    EXPECT_EQ(readByte(0xE1), 0x01);
    EXPECT_EQ(readByte(0xE1), 0x00);
    EXPECT_TRUE(mcu.write(areaCommand('b', 0x1000, 2)));
    EXPECT_EQ(busyReads(), 2) << "the refused ones left the count alone";

    const auto commands = mcu.bootLoader().commands();
    ASSERT_EQ(commands.size(), 2u) << "a refused command is not taken";
    EXPECT_EQ(commands[1].operation, 'b');
    EXPECT_TRUE(commands[1].succeeded);

    // A host that stopped polling finds it idle once the command has had
    // its time.
    ASSERT_TRUE(mcu.write(areaCommand('e', 0x1000, 2)));
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(mcu.write(areaCommand('b', 0x1000, 2)));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(mcu.write(areaCommand('b', 0x1000, 2)));
}

TEST_F(SimulatedBootLoader, RestartsIntoAWholeVerifiedImageWithItsVersion) {
    const McuFirmwareVersion shipped = mcu.firmwareVersion();
    EXPECT_TRUE(mcu.restartIntoApplication()) << "nothing erased: the card's own application";
    EXPECT_EQ(mcu.firmwareVersion(), shipped);
    ASSERT_TRUE(mcu.write(Bytes{0xEE, 0x01}));

    // 0x800 bytes of filler and one block with the version bytes.
    Bytes versionBlock(128, 0x00);
    versionBlock[0x00] = 0x09;  // version, image byte 0x800
    versionBlock[0x01] = 0x0D;  // device type, 0x801
    versionBlock[0x08] = 0x80;
    versionBlock[0x09] = 0x01;
    versionBlock[0x0A] = 0x02;
    versionBlock[0x0B] = 0x03;
    constexpr uint16_t kBlocks = 17;
    ASSERT_TRUE(send(areaCommand('e', 0x1000, kBlocks)));
    EXPECT_FALSE(mcu.restartIntoApplication()) << "an erased application cannot start";
    EXPECT_EQ(readByte(0xE0), 0x00);
    for (uint32_t block = 0; block < kBlocks; ++block) {
        const Bytes data = block == 16 ? versionBlock : Bytes(128, 0x11);
        ASSERT_TRUE(send(blockCommand('w', 0x1000 + 128 * block, data)));
    }
    for (uint32_t block = 0; block + 1 < kBlocks; ++block) {
        ASSERT_TRUE(send(blockCommand('v', 0x1000 + 128 * block, Bytes(128, 0x11))));
    }
    mcu.hostOpened();
    EXPECT_EQ(readByte(0xE0), 0x00) << "one block is not verified yet";
    ASSERT_TRUE(send(blockCommand('v', 0x1000 + 128 * 16, versionBlock)));
    EXPECT_TRUE(mcu.bootLoader().updateCompleted());

    mcu.hostOpened();
    EXPECT_EQ(readByte(0xE0), 0x01);
    EXPECT_EQ(mcu.firmwareVersion(), (McuFirmwareVersion{0x0D, 0x09, {0x80, 0x01, 0x02, 0x03}}));
    EXPECT_EQ(readByte(0xA0), 0x0D);
}

} // namespace

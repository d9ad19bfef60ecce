// The update engine's steps against the simulated microcontroller, one at a
// time on the test's thread: boot-mode entry, the busy wait and the command
// bytes that reach the boot loader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "flash/firmware_file.h"
#include "sim/bridge_commands.h"
#include "support/mcu_update_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace VideoConsoleCore;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using telvoran::sim::SimBootLoader;
using telvoran::sim::SimMicrocontroller;
using Access = SimMicrocontroller::Access;
using Bytes = std::vector<uint8_t>;

// Runs single engine steps on the test's thread and checks them against the simulated
// microcontroller's access log; the image the steps write is taken from the globals g_FileString
// and g_dwRead, which loadImage fills.
class BootLoaderSteps : public telvoran::testing::McuUpdateTest {
protected:
    // The image globals outlive the test, so they are emptied before the base teardown; otherwise
    // the next test would start with this test's bytes still loaded.
    void TearDown() override {
        closeImage();
        McuUpdateTest::TearDown();
    }

    // Puts `image` where the steps take it from.
    static void loadImage(const Bytes& image) {
        // The bytes are copied and a 0 is appended, while g_dwRead keeps the length without it: a
        // 300-byte image leaves 301 bytes in g_FileString and 300 in g_dwRead.
        g_FileString.assign(image.begin(), image.end());
        g_FileString.push_back(0);
        g_dwRead = static_cast<uint32_t>(image.size());
    }
    static void closeImage() {
        g_FileString.clear();
        g_dwRead = 0;
    }

    // Register accesses as (kind, register, bytes) in the order they came.
    std::vector<std::tuple<Access::Kind, uint8_t, Bytes>> accessesSeen() const {
        // Flattened to tuples so ElementsAre can match each access by kind, register and bytes in
        // one comparison.
        std::vector<std::tuple<Access::Kind, uint8_t, Bytes>> seen;
        for (const Access& access : mcu->accesses()) {
            seen.emplace_back(access.kind, access.reg, access.bytes);
        }
        return seen;
    }

    // The bytes of each command written to 0xE2, register number first.
    std::vector<Bytes> commandsWritten() const {
        std::vector<Bytes> commands;
        for (const Access& access : mcu->accesses()) {
            if (access.kind == Access::Kind::Write && access.reg == 0xE2) {
                // Putting the register first makes each entry the whole frame: an erase with 'e'
                // and seven more bytes reads back as nine bytes starting 0xE2.
                Bytes command{0xE2};
                command.insert(command.end(), access.bytes.begin(), access.bytes.end());
                commands.push_back(command);
            }
        }
        return commands;
    }
};

// A first call finds 0x01 at 0xE0, writes 0x01 to 0xEE to jump, then sees 0x00 at 0xE0 and returns
// what 0xFD reads, here 0x01; on the way GPIO 1 is set and driven to 1, and the audio codec id
// stays 0xFF.
TEST_F(BootLoaderSteps, EntryJumpsOnlyWhileTheApplicationRuns) {
    EXPECT_EQ(core.M0_Enter_Boot_Mode(), 0x01);
    EXPECT_THAT(accessesSeen(), ElementsAre(std::tuple(Access::Kind::Read, 0xE0, Bytes{0x01}),
                                            std::tuple(Access::Kind::Write, 0xEE, Bytes{0x01}),
                                            std::tuple(Access::Kind::Read, 0xE0, Bytes{0x00}),
                                            std::tuple(Access::Kind::Read, 0xFD, Bytes{0x01})));
    EXPECT_EQ(card->gpioSetting(1), 1);
    EXPECT_EQ(card->gpioLevel(1), 1);
    EXPECT_EQ(core.m_audioCodecId, 0xFF);

    // Clearing the log leaves only the second call's accesses to compare: with 0xE0 already
    // reading 0x00 there is no jump, just the two reads.
    mcu->clearRecords();
    EXPECT_EQ(core.M0_Enter_Boot_Mode(), 0x01) << "already in the boot loader";
    EXPECT_THAT(accessesSeen(), ElementsAre(std::tuple(Access::Kind::Read, 0xE0, Bytes{0x00}),
                                            std::tuple(Access::Kind::Read, 0xFD, Bytes{0x01})));
}

TEST_F(BootLoaderSteps, EntryFailuresNameTheirStepAndGiveZero) {
    struct Row {
        const char* name;
        std::function<void(telvoran::sim::SimCard&, SimMicrocontroller&)> fault;
        uint8_t result;
        const char* text;
    };
    // Every row makes entry give 0 except a version of 0xFF read ten times, which counts as
    // entered and is returned; a version of 0 read ten times gives 0 with no message checked.
    const std::vector<Row> rows = {
        {"GPIO set", [](auto& c, auto&) { c.failCommandCode(telvoran::sim::bridge::kGpioSet); }, 0,
         "set AP_GPIO_SET fail!"},
        {"GPIO write", [](auto& c, auto&) { c.failCommandCode(telvoran::sim::bridge::kGpioWrite); }, 0,
         "set AP_GPIO_WRITE fail!"},
        {"work mode read", [](auto&, auto& m) { m.nakRegister(0xE0); }, 0, "read CMD_REG_R_BL_WorkMode fail!"},
        {"jump", [](auto&, auto& m) { m.nakRegister(0xEE); }, 0, "set CMD_REG_JumpBootLoader fail!"},
        {"never leaves the application", [](auto&, auto& m) { m.refuseBootLoaderJump(true); }, 0,
         "set boot mode time out!"},
        {"version read", [](auto&, auto& m) { m.nakRegister(0xFD); }, 0, "read CMD_REG_BootLoader_Version fail!"},
        {"version 0 ten times", [](auto&, auto& m) { m.setBootLoaderVersion(0x00); }, 0, nullptr},
        {"version 0xFF ten times counts as entered", [](auto&, auto& m) { m.setBootLoaderVersion(0xFF); }, 0xFF,
         "Boot loader version reads 0xFF; going on."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        row.fault(*card, *mcu);
        EXPECT_EQ(core.M0_Enter_Boot_Mode(), row.result);
        if (row.text != nullptr) {
            // The text must reach the debug output ending in a newline and the file log as a whole
            // line, since Contains on the log lines matches an entire element.
            EXPECT_THAT(debug.text(), HasSubstr(std::string(row.text) + "\n"));
            EXPECT_THAT(fileLogLines(), Contains(row.text));
        }
    }
}

TEST_F(BootLoaderSteps, EntryPollsTheWorkModeThreeHundredTimesJumpingAfterEach) {
    // With the jump refused, entry reads 0xE0 and writes 0xEE on each of 300 polls, and the sleeps
    // add up to 300 × 11 ms, 3.3 s, before it gives 0.
    mcu->refuseBootLoaderJump(true);
    EXPECT_EQ(core.M0_Enter_Boot_Mode(), 0);
    int workModeReads = 0;
    int jumps = 0;
    for (const Access& access : mcu->accesses()) {
        workModeReads += access.reg == 0xE0;
        jumps += access.reg == 0xEE;
    }
    EXPECT_EQ(workModeReads, 300);
    EXPECT_EQ(jumps, 300);
    EXPECT_EQ(slept(), 300 * 11ms);
}

TEST_F(BootLoaderSteps, BusyWaitGivesUpAfterThreeHundredPolls) {
    // A boot loader that stays busy is polled until 3000 ms have been slept, 10 ms a poll, and
    // only then is the time-out line logged, once.
    mcu->setWorkMode(SimMicrocontroller::kBootLoaderMode);
    mcu->bootLoader().setStayBusy(true);
    EXPECT_FALSE(core.M0_WaitBusy());
    EXPECT_EQ(slept(), 3000ms);
    EXPECT_THAT(fileLogLines(), ElementsAre("[M0_WaitBusy] AccessIicData read time out."));

    freshCard();
    // A refused read of 0xE1 ends the wait after a single 10 ms sleep and logs no time-out line,
    // so a failed read and a time-out can be told apart.
    mcu->nakRegister(0xE1);
    EXPECT_FALSE(core.M0_WaitBusy()) << "a failed read ends the wait at once";
    EXPECT_EQ(slept(), 10ms);
    EXPECT_THAT(fileLogLines(), Not(Contains("[M0_WaitBusy] AccessIicData read time out.")));
}

TEST_F(BootLoaderSteps, EraseAndBlankCheckCoverEveryBlockOfTheLargestImage) {
    mcu->setWorkMode(SimMicrocontroller::kBootLoaderMode);
    // 114688 bytes are 896 blocks of 128, which is 0x0380, the last two bytes of both commands;
    // the 0x10 0x00 before them match the 0x1000 start the flash is read from.
    loadImage(telvoran::testing::mcuImage(114688));
    EXPECT_TRUE(core.M0_Erase());
    EXPECT_TRUE(core.M0_BlankCheck());
    EXPECT_THAT(commandsWritten(), ElementsAre(Bytes{0xE2, 'e', 0x00, 0x00, 0x00, 0x10, 0x00, 0x03, 0x80},
                                               Bytes{0xE2, 'b', 0x00, 0x00, 0x00, 0x10, 0x00, 0x03, 0x80}));
    // After the erase every byte of the range reads 0xFF.
    EXPECT_EQ(mcu->bootLoader().flash(0x1000, 114688), Bytes(114688, 0xFF));
}

TEST_F(BootLoaderSteps, FailedCommandsFailTheirStep) {
    struct Row {
        const char* name;
        std::function<void(SimBootLoader&)> fault;
        std::function<bool(VideoConsoleCoreImp&)> step;
        const char* fileLogLine;
    };
    // Each row makes one step return false; only the erase that stays busy is checked for its log
    // line, showing that failure came through the busy wait. The not-blank and verify rows need no
    // fault because no erase or write runs before their step.
    const std::vector<Row> rows = {
        {"erase refused", [](auto& b) { b.failOperation('e'); }, [](auto& c) { return c.M0_Erase(); }, nullptr},
        {"erase stays busy",
         [](auto& b) {
             b.setFailureMode(telvoran::sim::BootLoaderFailure::LatchBusy);
             b.failOperation('e');
         },
         [](auto& c) { return c.M0_Erase(); }, "M0_WaitBusy failed."},
        {"blank check refused", [](auto& b) { b.failOperation('b'); }, [](auto& c) { return c.M0_BlankCheck(); },
         nullptr},
        {"not blank", [](auto&) {}, [](auto& c) { return c.M0_BlankCheck(); }, nullptr},
        {"write of block 1 refused", [](auto& b) { b.failBlock('w', 1); },
         [](auto& c) { return c.M0_ProgramData(); }, nullptr},
        {"verify before any write", [](auto&) {}, [](auto& c) { return c.M0_Verify(); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        mcu->setWorkMode(SimMicrocontroller::kBootLoaderMode);
        // 300 bytes are three blocks of 128, 128 and 44, so the refused block 1 of the write row
        // exists.
        loadImage(telvoran::testing::mcuImage(300));
        row.fault(mcu->bootLoader());
        EXPECT_FALSE(row.step(core));
        if (row.fileLogLine != nullptr) {
            EXPECT_THAT(fileLogLines(), Contains(row.fileLogLine));
        }
    }
}

TEST_F(BootLoaderSteps, BlockCommandsCarryTheImageAndPadTheLastBlock) {
    mcu->setWorkMode(SimMicrocontroller::kBootLoaderMode);
    // 129 bytes make two blocks, so the five commands are the erase, two writes and two verifies,
    // in that order.
    const Bytes image = telvoran::testing::mcuImage(129);
    loadImage(image);
    ASSERT_TRUE(core.M0_Erase());
    ASSERT_TRUE(core.M0_ProgramData());
    ASSERT_TRUE(core.M0_Verify());

    const auto commands = commandsWritten();
    ASSERT_EQ(commands.size(), 5u);
    // The second block starts at 0x1080, one block on, holds one image byte and is padded with
    // 0xFF to the nine header bytes plus 128.
    Bytes second{0xE2, 'w', 0x00, 0x00, 0x00, 0x10, 0x80, 0x00, 0x01, image[128]};
    second.resize(137, 0xFF);
    EXPECT_EQ(commands[2], second);
    Bytes first{0xE2, 'w', 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01};
    first.insert(first.end(), image.begin(), image.begin() + 128);
    EXPECT_EQ(commands[1], first);
    Bytes verifySecond = second;
    // A verify frame is its write frame with 'v' in place of 'w'.
    verifySecond[1] = 'v';
    EXPECT_EQ(commands[4], verifySecond) << "a verify carries the bytes of its write";
    // The flash holds the image padded out to whole blocks.
    EXPECT_EQ(flashOf(129), telvoran::testing::paddedToBlocks(image));
}

} // namespace

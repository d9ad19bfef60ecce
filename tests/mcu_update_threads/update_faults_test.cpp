// Updates that fail: every exchange of an update failed in turn, and the
// ways the card's boot loader can let an update down. Each failed update
// must say so, leave the library ready, and a second update must then write
// the card, which may be left in its boot loader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "flash/firmware_file.h"
#include "support/mcu_update_fixture.h"

namespace {

using namespace VideoConsoleCore;
using ::testing::HasSubstr;
using telvoran::sim::BootLoaderFailure;
using telvoran::sim::SimMicrocontroller;
using telvoran::testing::mcuImage;
using telvoran::testing::paddedToBlocks;
using telvoran::testing::UpdateRecord;

class UpdateFaults : public telvoran::testing::McuUpdateTest {
protected:
    // The records of a failed update: a start, then one step failure whose
    // message names the step (`stepMessage`, or any "Error:" when null), then
    // the failure. Nothing may read as success.
    void expectFailedUpdate(const std::vector<UpdateRecord>& records, const char* stepMessage) {
        ASSERT_GE(records.size(), 3u);
        EXPECT_EQ(records.front().status, "Updating initialization");
        const UpdateRecord& step = records[records.size() - 2];
        EXPECT_EQ(step.status, std::nullopt);
        ASSERT_TRUE(step.message);
        if (stepMessage != nullptr) {
            EXPECT_EQ(*step.message, stepMessage);
        } else {
            EXPECT_THAT(*step.message, HasSubstr("Error:"));
        }
        EXPECT_EQ(records.back().status, "UpdateFailed");
        EXPECT_EQ(records.back().message, "The firmware update of MCU is failed.");
        int errors = 0;
        for (const UpdateRecord& record : records) {
            EXPECT_NE(record.status, "UpdateCompleted");
            EXPECT_TRUE(record.updating);
            errors += record.message && record.message->find("Error:") != std::string::npos;
        }
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(core.m_updateState, kIdle);
        EXPECT_TRUE(g_FileString.empty()) << "the image is released";
    }

    void expectWrittenAgain(const std::filesystem::path& file, const std::vector<uint8_t>& image) {
        const auto records = runUpdate(file);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, "UpdateCompleted");
        EXPECT_EQ(flashOf(image.size()), paddedToBlocks(image));
    }

    // Fails each `stride`-th exchange of an update of `image` in turn.
    void failEachExchange(const std::vector<uint8_t>& image, uint64_t stride) {
        const auto file = writeImage(image);
        const uint64_t before = card->exchangeCount();
        expectWrittenAgain(file, image);
        const uint64_t exchanges = card->exchangeCount() - before;
        ASSERT_GT(exchanges, 10u);

        for (uint64_t n = 1; n <= exchanges; n += stride) {
            SCOPED_TRACE(::testing::Message() << "exchange " << n << " of " << exchanges);
            // The same exchanges each time: the card starts in its application.
            mcu->setWorkMode(SimMicrocontroller::kApplicationMode);
            card->failExchange(card->exchangeCount() + n);
            expectFailedUpdate(runUpdate(file), nullptr);
            expectWrittenAgain(file, image);
            if (HasFailure()) {
                return;
            }
        }
    }
};

TEST_F(UpdateFaults, EveryExchangeOfASmallUpdateFailedInTurn) { failEachExchange(mcuImage(300), 1); }

TEST_F(UpdateFaults, ExchangesAcrossTheLargestUpdateFailedAtAStride) { failEachExchange(mcuImage(114688), 1499); }

TEST_F(UpdateFaults, TheBootLoaderLettingTheUpdateDown) {
    struct Row {
        const char* name;
        std::function<void(telvoran::sim::SimCard&, SimMicrocontroller&)> fault;
        const char* stepMessage;
    };
    const std::vector<Row> rows = {
        {"the application never jumps", [](auto&, auto& m) { m.refuseBootLoaderJump(true); },
         "MCU Error:Enter Boot Mode Fail!"},
        {"erase refused", [](auto&, auto& m) { m.bootLoader().failOperation('e'); }, "MCU Error:Erase Fail!"},
        {"blank check fails", [](auto&, auto& m) { m.bootLoader().failOperation('b'); },
         "MCU Error:Blank Check Fail!"},
        {"write of block 2 refused", [](auto&, auto& m) { m.bootLoader().failBlock('w', 2); },
         "MCU Error:Program Fail!"},
        {"write of block 1 stays busy",
         [](auto&, auto& m) {
             m.bootLoader().setFailureMode(BootLoaderFailure::LatchBusy);
             m.bootLoader().failBlock('w', 1);
         },
         "MCU Error:Program Fail!"},
        {"block 3 verifies different", [](auto&, auto& m) { m.bootLoader().corruptBlockWrite(3); },
         "MCU Error:Verify Fail!"},
        {"always busy", [](auto&, auto& m) { m.bootLoader().setStayBusy(true); }, "MCU Error:Erase Fail!"},
        {"the card vanishes while writing",
         [](auto& c, auto&) { c.vanishAfter(c.exchangeCount() + 40); }, "MCU Error:Program Fail!"},
    };
    const auto image = mcuImage(128 * 5 + 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        const auto file = writeImage(image);
        row.fault(*card, *mcu);
        expectFailedUpdate(runUpdate(file), row.stepMessage);

        // Plugged in again, faults gone.
        card->clearFaults();
        mcu->bootLoader().clearFaults();
        mcu->refuseBootLoaderJump(false);
        ASSERT_TRUE(telvoran::testing::selectSimulatedCard(core, *card));
        expectWrittenAgain(file, image);
    }
}

} // namespace

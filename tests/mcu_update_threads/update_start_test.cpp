// Starting an update: what a start needs, what it consumes and what it
// refuses, on the caller's thread and beside a running update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

#include "support/mcu_update_fixture.h"

namespace {

using namespace VideoConsoleCore;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using telvoran::testing::mcuImage;
using telvoran::testing::paddedToBlocks;
using telvoran::testing::UpdateRecord;
using telvoran::testing::UpdateRecords;

class UpdateStart : public telvoran::testing::McuUpdateTest {
protected:
    // Keeps one entry per record, nullopt where a record carried only a message, so positions and
    // counts line up with the records.
    std::vector<std::optional<std::string>> statuses(const std::vector<UpdateRecord>& records) {
        std::vector<std::optional<std::string>> result;
        for (const UpdateRecord& record : records) {
            result.push_back(record.status);
        }
        return result;
    }
};

// The guards are tried in order: the no-card row has a file set, so only selection can refuse it.
// Each refusal must print exactly its one line, leave the state idle and send nothing.
TEST_F(UpdateStart, GuardsRefuseInOrderWithoutARecord) {
    struct Row {
        const char* name;
        uint8_t initialized, selected, fileSet;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"not initialised", 0, 0, 0, "Please Initialization First!  ->  KOVRSDK_Init()\n"},
        {"no card", 1, 0, 1, "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"},
        {"no file", 1, 1, 0, "Please select the burn file !\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        debug.clear();
        // The flags are set directly, so no Init or Select call runs between rows.
        core.m_initialized = row.initialized;
        core.m_deviceSelected = row.selected;
        core.m_mcuFileSet = row.fileSet;
        EXPECT_FALSE(core.startMcuFwUpdate());
        EXPECT_EQ(debug.text(), row.text);
        EXPECT_EQ(core.m_updateState, kIdle);
    }
    // One take() after all the rows: none of the three refusals may have sent a record.
    EXPECT_THAT(UpdateRecords::take(), IsEmpty());
}

TEST_F(UpdateStart, AStartConsumesTheAcceptedFile) {
    ASSERT_TRUE(accept(writeImage(mcuImage(300))));
    ASSERT_TRUE(core.startMcuFwUpdate());
    // The accepted file is consumed as the start returns, before the update ends; afterwards file
    // 1 reports an empty version and a start without a new accept prints the no-file line.
    EXPECT_EQ(core.m_mcuFileSet, 0);
    waitForUpdateEnd();
    EXPECT_EQ(UpdateRecords::take().back().status, "UpdateCompleted");
    EXPECT_EQ(core.getFirmwareFileVersion(1), "");

    debug.clear();
    EXPECT_FALSE(core.startMcuFwUpdate());
    EXPECT_EQ(debug.text(), "Please select the burn file !\n");

    ASSERT_TRUE(accept(writeImage(mcuImage(300, {}, 2), "other.bin")));
    EXPECT_TRUE(core.startMcuFwUpdate()) << "a new file, a new update";
    waitForUpdateEnd();
    EXPECT_EQ(UpdateRecords::take().back().status, "UpdateCompleted");
}

// Throws on that one debug line only; every other line passes, so the start runs up to that line
// before it fails.
void startTextThrows(std::string_view message) {
    if (message == "Start write data to flash.\n") {
        throw std::runtime_error("the debugger output failed");
    }
}

// A start that throws after it claimed the update (here the debugger output
// fails) gives the state back: the card is not left "updating" for good.
TEST_F(UpdateStart, AStartThatThrowsLeavesNoUpdateClaimed) {
    ASSERT_TRUE(accept(writeImage(mcuImage(300))));
    telvoran::platform::setDebugOutputSink(&startTextThrows);
    EXPECT_THROW(core.startMcuFwUpdate(), std::runtime_error);
    telvoran::testing::DebugCapture restored;
    EXPECT_EQ(core.m_updateState, kIdle);
    EXPECT_FALSE(core.Check_IsFirmwareUpdating());

    // The records of the thrown start are dropped so the check below sees only the later update's
    // records.
    UpdateRecords::take();
    ASSERT_TRUE(accept(writeImage(mcuImage(300), "again.bin")));
    ASSERT_TRUE(core.startMcuFwUpdate()) << "a later start runs";
    waitForUpdateEnd();
    EXPECT_EQ(UpdateRecords::take().back().status, "UpdateCompleted");
}

TEST_F(UpdateStart, ASecondStartDuringAnUpdateIsRefused) {
    // The first progress record holds the update until the second start
    // has been tried.
    std::promise<void> tried;
    std::shared_future<void> triedFuture = tried.get_future().share();
    // The callback is a lambda without captures, so it reaches the future through this static
    // pointer; the pointer is cleared after the update so no later record waits on a future that
    // is gone.
    static std::shared_future<void>* hold = nullptr;
    hold = &triedFuture;
    core.Open_CB_DevFwUpdate_StateInfo([](DevFwUpdateStateInfo* info) {
        const bool progress = info->status != nullptr && std::string_view(info->status) == "Updating";
        UpdateRecords::record(info);
        // Blocking the update thread on its first "Updating" record keeps the update running until
        // both refused calls below have been made.
        if (progress && hold != nullptr) {
            hold->wait();
        }
        return true;
    });
    ASSERT_TRUE(accept(writeImage(mcuImage(300))));
    ASSERT_TRUE(core.startMcuFwUpdate());
    EXPECT_TRUE(core.Check_IsFirmwareUpdating());

    EXPECT_FALSE(core.setFirmwareFile(1, widePath(writeImage(mcuImage(300), "second.bin"))))
        << "file selection is refused while an update runs";
    // Forcing the file flag back on makes the refusal come from the running update and not from
    // the consumed file.
    core.m_mcuFileSet = 1;
    debug.clear();
    EXPECT_FALSE(core.startMcuFwUpdate());
    EXPECT_THAT(debug.text(), HasSubstr("You are already updating!\n"));
    tried.set_value();
    waitForUpdateEnd();
    hold = nullptr;

    const auto records = UpdateRecords::take();
    const auto seen = statuses(records);
    // A single "Updating initialization" shows the refused start sent no record of its own.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Updating initialization"), 1)
        << "the refused calls sent nothing";
    EXPECT_EQ(seen.back(), "UpdateCompleted");
}

// Each row changes the accepted file before the start, which must refuse silently: no debug text,
// no record, no thread, the state idle and the accepted file still set for a later try. 299 bytes
// is one short of the 300 accepted.
TEST_F(UpdateStart, AFileGoneOrCutShortSinceItWasAcceptedIsRefused) {
    struct Row {
        const char* name;
        void (*change)(const std::filesystem::path&);
    };
    const std::vector<Row> rows = {
        {"deleted", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
        {"cut short", [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 299); }},
        {"emptied", [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 0); }},
        {"replaced by a folder",
         [](const std::filesystem::path& file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row writes its own file named after the row, so the deleted row's name can be
        // checked at the end.
        const auto file = writeImage(mcuImage(300), std::string(row.name) + ".bin");
        ASSERT_TRUE(accept(file));
        row.change(file);
        debug.clear();
        EXPECT_FALSE(core.startMcuFwUpdate());
        EXPECT_EQ(core.m_updateState, kIdle);
        EXPECT_EQ(core.m_mcuFileSet, 1) << "a refused start keeps the accepted file";
        EXPECT_FALSE(core.m_hUpdateThread.joinable());
        EXPECT_EQ(debug.text(), "");
        EXPECT_THAT(UpdateRecords::take(), IsEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "deleted.bin")) << "the start never creates the file";
}

// Every replacement has the accepted size, yet the same bytes written afresh still start, so the
// start tells the files apart by their bytes rather than by size or by being rewritten.
TEST_F(UpdateStart, AFileReplacedSinceItWasAcceptedIsRefused) {
    const std::vector<uint8_t> accepted = mcuImage(0x900);
    std::vector<uint8_t> junk(accepted.size());
    for (size_t i = 0; i < junk.size(); ++i) {
        junk[i] = static_cast<uint8_t>(i * 151 + 89);
    }
    std::vector<uint8_t> otherModel = mcuImage(0x880, {.deviceType = 0x0D, .version = 0x04}, 5);
    // 0x880 bytes of another device type, padded with 0xFF up to 0x900, the accepted size.
    otherModel.resize(accepted.size(), 0xFF);
    std::vector<uint8_t> oneByteChanged = accepted;
    oneByteChanged[0x123] ^= 0x01;
    struct Row {
        const char* name;
        const std::vector<uint8_t>& replacement;
        bool starts;
    };
    const std::vector<Row> rows = {
        {"junk of the same size", junk, false},
        {"the other model's image padded to the same size", otherModel, false},
        {"one byte changed", oneByteChanged, false},
        {"the same bytes written again", accepted, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = writeImage(accepted, "replaced.bin");
        ASSERT_TRUE(accept(file));
        writeImage(row.replacement, "replaced.bin");
        debug.clear();
        EXPECT_EQ(core.startMcuFwUpdate(), row.starts);
        waitForUpdateEnd();
        const auto records = UpdateRecords::take();
        if (row.starts) {
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.back().status, "UpdateCompleted");
            EXPECT_EQ(flashOf(accepted.size()), paddedToBlocks(accepted));
            continue;
        }
        // A refused row leaves no record, ends its output with the line asking to set the file
        // again, and sends no boot loader command.
        EXPECT_EQ(core.m_updateState, kIdle);
        EXPECT_THAT(records, IsEmpty());
        EXPECT_THAT(debug.text(), EndsWith("The firmware file changed after it was set; please set it again.\n"));
        EXPECT_TRUE(mcu->bootLoader().commands().empty()) << "nothing reached the card";
    }
}

TEST_F(UpdateStart, ImagesTheEngineCannotWriteAreRefusedByTheThread) {
    // 114689 is one byte over the 114688 written elsewhere, and 0 is empty; both pass the start
    // and are refused by the update thread.
    for (const size_t size : {size_t{0}, size_t{114689}}) {
        SCOPED_TRACE(size);
        const auto records = runUpdate(writeImage(mcuImage(size), "image" + std::to_string(size) + ".bin"));
        // Only the start and failure records come; no boot loader command is sent and the
        // microcontroller stays in application mode, so the refusal comes before boot entry.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].status, "Updating initialization");
        EXPECT_EQ(records[1].status, "UpdateFailed");
        EXPECT_EQ(records[1].message, "The firmware update of MCU is failed.");
        EXPECT_THAT(debug.text(), HasSubstr("File is null or too big!\n"));
        EXPECT_TRUE(mcu->bootLoader().commands().empty());
        EXPECT_EQ(mcu->workMode(), telvoran::sim::SimMicrocontroller::kApplicationMode);
    }
}

TEST_F(UpdateStart, OfTwoRacingStartsOnlyOneRuns) {
    // Twenty rounds give the race several chances; each round accepts a new file because a start
    // consumes the accepted one.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(accept(writeImage(mcuImage(300), "race" + std::to_string(round) + ".bin")));
        std::promise<void> go;
        std::shared_future<void> ready = go.get_future().share();
        std::atomic<int> started{0};
        const auto start = [&] {
            // Both threads wait on one shared future, so their starts come as close together as
            // the scheduler allows.
            ready.wait();
            started += core.startMcuFwUpdate() ? 1 : 0;
        };
        std::thread first(start);
        std::thread second(start);
        go.set_value();
        first.join();
        second.join();
        // Exactly one start wins, and the records are those of a single complete update.
        EXPECT_EQ(started.load(), 1);
        waitForUpdateEnd();
        const auto records = UpdateRecords::take();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front().status, "Updating initialization");
        EXPECT_EQ(records.back().status, "UpdateCompleted");
    }
}

} // namespace

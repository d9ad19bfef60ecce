// Flash windows streamed one report per chunk, for both report layouts,
// against a simulated card: what reaches the flash, what comes back, where a
// transfer stops and which progress records it sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <vector>

#include "burst_support.h"
#include "file_log_capture.h"
#include "flash/burst_modes.h"
#include "flash/firmware_file.h"
#include "support/debug_capture.h"
#include "support/sim_card_fixture.h"
#include "support/temp_folder.h"

namespace telvoran::sim {
// gtest calls this to print a ReportLayout parameter; it names the layout by the output length of
// its first report kind.
void PrintTo(const ReportLayout& layout, std::ostream* out) {
    *out << "flash reports of " << layout.kinds[0].outputLength << " bytes";
}
} // namespace telvoran::sim

namespace {

using namespace VideoConsoleCore;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;
using telvoran::sim::ReportLayout;
using telvoran::sim::TraceDirection;
using telvoran::sim::TraceEntry;
using telvoran::testing::DebugCapture;
using telvoran::testing::ProgressRecorder;

// Neighbouring bytes differ, so a chunk that lands in the wrong place shows up. Worked example
// with seed 1: i=0 gives 1 and i=1 gives 32. At i=128 the xor with i>>7 turns 129 into 128.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 7));
    }
    return bytes;
}

// Each test runs once per report layout. chunk is the data room of one report, which is the buffer
// length less the 4 bytes before the data.
class BurstTransfer : public telvoran::testing::SimCardTest, public ::testing::WithParamInterface<ReportLayout> {
protected:
    void SetUp() override {
        telvoran::sim::SimCardConfig config;
        config.layout = GetParam();
        card = attachAndSelect(config);
        chunk = core.m_flashDataBufferLength - 4;
        // Every progress record goes to the shared list from here on, so the progress member sees
        // them until a nested recorder clears it.
        core.Open_CB_DevFwUpdate_StateInfo(&ProgressRecorder::callback);
    }

    // Opens the window on the range, then streams it.
    uint32_t transfer(uint32_t mode, uint32_t address, uint32_t length, std::span<uint8_t> data, uint32_t offset,
                      uint32_t& done) {
        EXPECT_TRUE(core.flashAccess(AP_FLASH_BURST_LATER, 1, address, length, nullptr));
        // 0xDEAD is a marker that shows whether burstFlashAccess set the done count at all.
        done = 0xDEAD;
        // Returns the bytes of the range left unsent; done gets the bytes that went through.
        return core.burstFlashAccess(mode, length, data, offset, &done);
    }

    std::vector<TraceEntry> flashDataReports(TraceDirection direction) const {
        std::vector<TraceEntry> reports;
        for (const TraceEntry& entry : card->trace()) {
            // Only the flash data reports: the first report kind's id, in the given direction.
            if (entry.reportId == GetParam().kinds[0].reportId && entry.direction == direction) {
                reports.push_back(entry);
            }
        }
        return reports;
    }

    std::shared_ptr<telvoran::sim::SimCard> card;
    uint32_t chunk = 0;
    ProgressRecorder progress;
    DebugCapture debug;
};

TEST_P(BurstTransfer, WritesVerifiesAndReadsBackARange) {
    constexpr uint32_t kAddress = 0x180000;
    constexpr uint32_t kOffset = 5;
    // Three full chunks and seven bytes, so the write takes four reports and the last one is
    // short.
    const uint32_t length = 3 * chunk + 7;
    // The image has 5 bytes before the range and 3 after it, so any access outside the range would
    // show.
    std::vector<uint8_t> image = pattern(kOffset + length + 3, 1);
    uint32_t done = 0;

    EXPECT_EQ(transfer(kBurstWrite, kAddress, length, image, kOffset, done), 0u);
    EXPECT_EQ(done, length);
    EXPECT_EQ(card->flashBytes(kAddress, length), std::vector<uint8_t>(image.begin() + kOffset, image.end() - 3));
    const auto writes = flashDataReports(TraceDirection::Output);
    ASSERT_EQ(writes.size(), 4u);
    const std::vector<uint8_t>& last = writes.back().bytes;
    // The last report's data starts at byte 4. Its 7 bytes are the image's last 10 bytes without
    // the 3 trailing ones.
    EXPECT_THAT(std::vector<uint8_t>(last.begin() + 1, last.begin() + 4), ElementsAre(0, 0, 0));
    EXPECT_TRUE(std::equal(last.begin() + 4, last.begin() + 11, image.end() - 10));
    EXPECT_TRUE(std::all_of(last.begin() + 11, last.end(), [](uint8_t b) { return b == 0; }))
        << "a short last chunk is followed by zeros";

    EXPECT_EQ(transfer(kBurstVerify, kAddress, length, image, kOffset, done), 0u);
    EXPECT_EQ(done, length);

    // Taken before the read, since the write and the verify have already added records.
    const size_t recordsBefore = progress.seen().size();
    // readBack starts zeroed and as large as image, so bytes outside the range stay zero unless
    // the read strays.
    std::vector<uint8_t> readBack(image.size(), 0);
    EXPECT_EQ(transfer(kBurstReadToMemory, kAddress, length, readBack, kOffset, done), 0u);
    EXPECT_EQ(done, length);
    EXPECT_TRUE(std::equal(readBack.begin() + kOffset, readBack.end() - 3, image.begin() + kOffset));
    EXPECT_THAT(std::vector<uint8_t>(readBack.end() - 3, readBack.end()), ElementsAre(0, 0, 0))
        << "nothing lands past the range";
    EXPECT_EQ(readBack[kOffset - 1], 0);
    EXPECT_EQ(progress.seen().size(), recordsBefore) << "a read into memory reports no progress";
    EXPECT_EQ(debug.text(), "") << "nothing is logged while no update runs";
}

TEST_P(BurstTransfer, VerifyNamesTheChunkThatDiffers) {
    constexpr uint32_t kAddress = 0x200000;
    constexpr uint32_t kOffset = 0x10;
    const uint32_t length = 4 * chunk;
    std::vector<uint8_t> image = pattern(kOffset + length, 2);
    uint32_t done = 0;
    ASSERT_EQ(transfer(kBurstWrite, kAddress, length, image, kOffset, done), 0u);
    // Makes the byte 3 bytes into the third chunk read back differently, while the flash itself
    // keeps the right data.
    card->corruptFlashReadBack(kAddress + 2 * chunk + 3, 0x01);

    // Verify stops at that chunk. Two chunks count as done, and the failing chunk and the fourth
    // are returned as left.
    EXPECT_EQ(transfer(kBurstVerify, kAddress, length, image, kOffset, done), length - 2 * chunk);

    EXPECT_EQ(done, 2 * chunk);
    // The logged range holds buffer positions of the failed chunk, offset included. Worked example
    // with a chunk of 100 bytes: 16+200 to 16+300 gives 0x000000d8~0x0000013c.
    EXPECT_EQ(debug.text(), fmt::format("FlashWrite -- Compare data fail, data(0x{:08x}~0x{:08x}) \n",
                                        kOffset + 2 * chunk, kOffset + 3 * chunk));
}

TEST_P(BurstTransfer, FailedChunkEndsTheTransferAndIsNotCounted) {
    constexpr uint32_t kAddress = 0x300000;
    const uint32_t length = 4 * chunk;
    std::vector<uint8_t> image = pattern(length, 3);
    uint32_t done = 0;
    ASSERT_EQ(transfer(kBurstWrite, kAddress, length, image, 0, done), 0u);

    for (const uint32_t mode : {kBurstWrite, kBurstVerify, kBurstReadToMemory}) {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> readBack(length, 0);
        // Reading into memory fills readBack, while the other modes send image.
        std::span<uint8_t> data = mode == kBurstReadToMemory ? std::span(readBack) : std::span(image);
        ASSERT_TRUE(core.flashAccess(AP_FLASH_BURST_LATER, 1, kAddress, length, nullptr));
        const uint64_t before = card->exchangeCount();
        // Fails the third exchange of this transfer, so two chunks pass first.
        card->failExchange(before + 3);

        // The failed chunk does not count as done, so its bytes and those of the fourth remain.
        EXPECT_EQ(core.burstFlashAccess(mode, length, data, 0, &done), length - 2 * chunk);

        EXPECT_EQ(done, 2 * chunk);
        EXPECT_EQ(card->exchangeCount(), before + 3) << "no report follows the failed one";
        if (mode == kBurstReadToMemory) {
            // Only the two chunks that arrived land in readBack; the rest stays zero.
            EXPECT_TRUE(std::equal(readBack.begin(), readBack.begin() + 2 * chunk, image.begin()));
            EXPECT_TRUE(std::all_of(readBack.begin() + 2 * chunk, readBack.end(), [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST_P(BurstTransfer, ProgressGrowsByMoreThanOnePointPerRecord) {
    struct Case {
        uint32_t chunks;
        uint32_t extraBytes;
    };
    for (const Case& c : {Case{1, 0}, Case{3, 0}, Case{100, 0}, Case{7, 2}}) {
        SCOPED_TRACE(testing::Message() << c.chunks << " chunks and " << c.extraBytes << " bytes");
        // A fresh recorder per case clears the shared list, so each case sees only its own
        // records.
        ProgressRecorder recorder;
        const uint32_t length = c.chunks * chunk + c.extraBytes;
        std::vector<uint8_t> image(length, 0x5A);
        uint32_t done = 0;
        ASSERT_EQ(transfer(kBurstWrite, 0x100000, length, image, 0, done), 0u);

        const auto seen = recorder.seen();
        const auto percents = recorder.percents();
        ASSERT_FALSE(seen.empty());
        for (const auto& record : seen) {
            EXPECT_EQ(record.status, "Updating");
            EXPECT_EQ(record.message, "USB firmware is updating..");
            EXPECT_TRUE(record.fileTextsNull);
        }
        // Starting from 0 means the first record must itself be above 1.0.
        float previous = 0.0f;
        for (const float percent : percents) {
            EXPECT_GT(percent - previous, 1.0f);
            previous = percent;
        }
        // One chunk jumps straight to 100. With three chunks each step is a third, well over 1.0.
        if (c.chunks == 1 && c.extraBytes == 0) {
            EXPECT_THAT(percents, ElementsAre(100.0f));
        } else if (c.chunks == 3) {
            EXPECT_THAT(percents, ElementsAre(FloatNear(33.33f, 0.01f), FloatNear(66.67f, 0.01f), 100.0f));
        } else if (c.chunks == 100) {
            EXPECT_EQ(percents.size(), 51u);
            EXPECT_FLOAT_EQ(percents.front(), 2.0f) << "the first chunk's 1.0 is not more than 1.0 above 0";
            EXPECT_EQ(percents.back(), 100.0f);
        } else {
            EXPECT_GT(percents.back(), 99.0f);
            EXPECT_LT(percents.back(), 100.0f) << "100 is not more than 1.0 above the last record";
        }
    }
}

TEST_P(BurstTransfer, VerificationReportsItsOwnProgress) {
    std::vector<uint8_t> image(chunk, 0x11);
    uint32_t done = 0;
    ASSERT_EQ(transfer(kBurstWrite, 0x100000, chunk, image, 0, done), 0u);
    // Created after the write, which clears the write's records, so only the verify's record is
    // seen.
    ProgressRecorder recorder;
    ASSERT_EQ(transfer(kBurstVerify, 0x100000, chunk, image, 0, done), 0u);
    const auto seen = recorder.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "USB firmware is verifying..");
    EXPECT_EQ(seen[0].percent, 100.0f);
}

TEST_P(BurstTransfer, StartLineOnlyWhileAnUpdateRuns) {
    struct Case {
        uint32_t mode;
        uint32_t updateState;
        std::string consoleLine;
        std::string fileLine;
    };
    // Only write and verify during an update print a start line, on the console and as an info
    // line in the file log. Reading into memory prints nothing, and so does any mode while idle.
    const Case cases[] = {
        {kBurstWrite, kUpdating, "USB firmware is updating..\n", "info USB firmware is updating..\n"},
        {kBurstVerify, kUpdating, "USB firmware is verify..\n", "info USB firmware is verify..\n"},
        {kBurstReadToMemory, kUpdating, "", ""},
        {kBurstWrite, kIdle, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", state " << c.updateState);
        // A new file log capture for each case, so each case's text starts empty.
        telvoran::testing::FileLogCapture fileLog(core);
        debug.clear();
        core.m_updateState.store(c.updateState);
        uint32_t done = 0xDEAD;

        // An empty range exchanges nothing and reports nothing.
        EXPECT_EQ(core.burstFlashAccess(c.mode, 0, {}, 0, &done), 0u);

        // done is set to 0 even though nothing moved, which overwrites the 0xDEAD marker.
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(debug.text(), c.consoleLine);
        EXPECT_EQ(fileLog.text(), c.fileLine);
    }
    // No card traffic and no progress record came from any case.
    EXPECT_TRUE(card->trace().empty());
    EXPECT_TRUE(progress.seen().empty());
}

TEST_P(BurstTransfer, ReadsIntoTheOpenFirmwareFile) {
    constexpr uint32_t kAddress = 0x400000;
    const uint32_t length = 2 * chunk + 5;
    std::vector<uint8_t> image = pattern(length, 4);
    uint32_t done = 0;
    ASSERT_EQ(transfer(kBurstWrite, kAddress, length, image, 0, done), 0u);
    telvoran::testing::TempFolder folder;
    core.m_fwFilePath = folder.path() / "dump.bin";
    // Mode 0 opens the path for writing, so kBurstReadToFile sends each chunk read from flash into
    // this file.
    ASSERT_EQ(core.openFirmwareFile(0), 0);
    debug.clear();
    ProgressRecorder recorder;

    // No memory span is passed; the open file takes the data.
    EXPECT_EQ(transfer(kBurstReadToFile, kAddress, length, {}, 0, done), 0u);
    core.closeFirmwareFile();

    EXPECT_EQ(done, length);
    const std::string written = telvoran::testing::readFile(core.m_fwFilePath);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), image);
    // Reading into a file reports no progress and logs nothing.
    EXPECT_TRUE(recorder.seen().empty());
    EXPECT_EQ(debug.text(), "");
}

TEST_P(BurstTransfer, FileThatTakesNothingEndsTheTransfer) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    constexpr uint32_t kOffset = 0x20;
    const uint32_t length = 2 * chunk;
    // /dev/full opens but fails every write, so the first chunk cannot be stored.
    core.m_fwFilePath = "/dev/full";
    ASSERT_EQ(core.openFirmwareFile(0), 0);
    debug.clear();
    uint32_t done = 0;

    // The first chunk fails, so the whole length comes back and done stays 0.
    EXPECT_EQ(transfer(kBurstReadToFile, 0x400000, length, {}, kOffset, done), length);
    core.closeFirmwareFile();

    EXPECT_EQ(done, 0u);
    EXPECT_EQ(debug.text(), fmt::format("FlashRead -- Read data fail, data(0x00000000~0x{:08x}) \n", chunk))
        << "the range counts from the start of the transfer, without the offset";
}

INSTANTIATE_TEST_SUITE_P(Layouts, BurstTransfer,
                         ::testing::Values(telvoran::sim::defaultReportLayout(), telvoran::sim::smallReportLayout()),
                         [](const ::testing::TestParamInfo<ReportLayout>& layout) {
                             // Layouts whose first report kind is 64 bytes long are named
                             // SmallReports; all others are named DefaultReports.
                             return layout.param.kinds[0].outputLength == 64 ? std::string("SmallReports")
                                                                           : std::string("DefaultReports");
                         });

// Fixture without a layout parameter, for calls that must be refused before any exchange.
class BurstRefusal : public telvoran::testing::SimCardTest {
protected:
    void SetUp() override {
        card = attachAndSelect();
        core.Open_CB_DevFwUpdate_StateInfo(&ProgressRecorder::callback);
    }

    std::shared_ptr<telvoran::sim::SimCard> card;
    ProgressRecorder progress;
};

TEST_F(BurstRefusal, MovesNothingWithoutRoomOrRange) {
    std::vector<uint8_t> image(100, 0x22);
    ASSERT_TRUE(core.flashAccess(AP_FLASH_BURST_LATER, 1, 0x100000, 100, nullptr));
    // Drops the traffic from opening the window, so the final check sees only what the refused
    // calls sent.
    card->clearTrace();
    uint32_t done = 0xDEAD;

    // Offset 50 plus 51 bytes ends at 101, one past the 100-byte image, so nothing is sent and all
    // 51 bytes remain.
    EXPECT_EQ(core.burstFlashAccess(kBurstWrite, 51, image, 50, &done), 51u) << "the range ends past the buffer";
    EXPECT_EQ(done, 0u);

    // A 4-byte buffer leaves no data room after the 4 bytes each report spends before the data.
    core.m_flashDataBuffer.resize(4);
    done = 0xDEAD;
    EXPECT_EQ(core.burstFlashAccess(kBurstWrite, 10, image, 0, &done), 10u) << "a report with no room for data";
    EXPECT_EQ(done, 0u);

    EXPECT_TRUE(card->trace().empty());
    EXPECT_TRUE(progress.seen().empty());
}

} // namespace

// The HDCP set on a card without a microcontroller under faults of the
// flash: the area it writes back and the bridge's flag word are each read
// twice, a failed write is restored only where it changed something (a
// report the card took and answered as failed too) and the restore is read
// back, and a call
// from the set's own progress callback cannot open another flash window.
// Each case runs on both chips and both report layouts and compares the
// whole flash; a failed set also puts the bridge's flag word back.
#include <gmock/gmock.h>

#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <numeric>
#include <optional>

#include "controls/controls_fixture.h"

// Named: the folder builds as one unit, beside the other HDCP tests.
namespace hdcp_area_faults {

using ::testing::Contains;
using ::testing::HasSubstr;
using telvoran::sim::FlashFaults;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCustomerArea = 0x510000;
constexpr uint32_t kAreaLength = 0x10000;
constexpr uint32_t kFlagWord = 0x3FF0000;
constexpr uint32_t kFlagOff = 0xF9000000;
constexpr uint32_t kFlagOn = 0xF9000001;

class HdcpAreaFaults : public telvoran::testing::ControlsTest,
                       public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void SetUp() override {
        const auto [smallReports, smallSectors] = GetParam();
        config = cardWithoutMcu();
        telvoran::sim::useFlashChip(config, smallSectors ? telvoran::sim::kFlashChip4KiBSectors
                                                         : telvoran::sim::kFlashChip64KiBSectors);
        config.layout = smallReports ? telvoran::sim::smallReportLayout() : telvoran::sim::defaultReportLayout();
        // The data bytes one flash report carries.
        const uint32_t chunk = config.layout.shape(telvoran::sim::ReportKind::FlashData).outputLength - 4u;
        areaReports = (kAreaLength + chunk - 1) / chunk;
        area.resize(kAreaLength);
        std::iota(area.begin(), area.end(), uint8_t{7});
        area[3] = 0;
        replug();
    }

    void replug() {
        plug(config);
        ASSERT_TRUE(card->loadFlash(kCustomerArea, area));
        card->setMemoryWord(kFlagWord, kFlagOff);
        flashBefore = wholeFlash();
        forgetTraffic();
    }

    Bytes wholeFlash() const { return card->flashBytes(0, card->flashSize()); }

    // The flash data reports sent, each the exchange's number.
    std::vector<uint64_t> flashWriteReports() const {
        const uint8_t flashReportId = config.layout.shape(telvoran::sim::ReportKind::FlashData).reportId;
        std::vector<uint64_t> numbers;
        for (const auto& entry : card->trace()) {
            if (entry.direction == telvoran::sim::TraceDirection::Output && entry.reportId == flashReportId) {
                numbers.push_back(entry.number);
            }
        }
        return numbers;
    }

    std::vector<std::string> logLines() const { return fileLog->infoMessages(); }

    telvoran::sim::SimCardConfig config;
    uint64_t areaReports = 0;
    Bytes area;
    Bytes flashBefore;
};

// The set reads the area twice (windows 1 and 2), writes it (3) and reads
// it back (4); a restore reads (5), writes (6) and reads back (7), and so
// on. Write reports: the set's first, then one area's worth per restore.
TEST_P(HdcpAreaFaults, AFailedSetEndsWithTheCardExactlyAsBefore) {
    struct Row {
        const char* name;
        FlashFaults faults;
        // Flash write reports the set sends in all.
        uint64_t writeReports;
        // This write report is programmed, then answered as failed.
        uint64_t takenThenFailed = 0;
    };
    // The exchange of each write report, from a set without faults; a new
    // card numbers alike.
    ASSERT_TRUE(KOVRSDK_Set_HDCP_Rx_Key(1));
    const std::vector<uint64_t> writeExchanges = flashWriteReports();
    const uint64_t n = areaReports;
    ASSERT_EQ(writeExchanges.size(), n);
    const std::vector<Row> rows = {
        {"the first write report refused: nothing changed, nothing restored", {.failWriteChunk = 1}, 1},
        {"the first write report taken, then answered as failed: restored", {}, 1 + n, 1},
        {"the write window fails: nothing changed, nothing restored", {.failWindowOpen = 3}, 0},
        {"a write report dropped, restored once", {.dropWriteChunk = 2}, 2 * n},
        {"a restore report dropped once", {.dropWriteChunk = {2, n + 2}}, 3 * n},
        {"a restore report refused once", {.failWriteChunk = n + 2, .dropWriteChunk = 2}, n + 2 + n},
        {"the restore's window fails once", {.failWindowOpen = 6, .dropWriteChunk = 2}, 2 * n},
        {"the read-back fails", {.failReadChunk = 2 * n + 2}, 2 * n},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug();
        card->setFlashFaults(row.faults);
        if (row.takenThenFailed != 0) {
            card->carryOutThenFailExchange(writeExchanges[row.takenThenFailed - 1]);
        }
        EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
        EXPECT_EQ(flashWriteReports().size(), row.writeReports);
        EXPECT_TRUE(wholeFlash() == flashBefore) << "the card's flash is as before the set";
        EXPECT_EQ(card->memoryWord(kFlagWord), kFlagOff);
        for (const std::string& line : logLines()) {
            EXPECT_THAT(line, ::testing::Not(HasSubstr("could not be restored")));
        }
    }
}

TEST_P(HdcpAreaFaults, AnAreaOrFlagWordReadWrongOnceIsNeverWritten) {
    struct Row {
        const char* name;
        // The first read gives a flipped bit; the second gives what the
        // card holds.
        std::function<void(telvoran::sim::SimCard&)> fault;
        std::string line;
    };
    const std::vector<Row> rows = {
        {"byte 9 of the area", [](auto& c) { c.corruptNextFlashRead(kCustomerArea + 9, 0x04); },
         fmt::format("Customer area 1 reads differently twice (Byte[9] 0x{:02x}, then 0x{:02x}); nothing is written.",
                     area[9] ^ 0x04, area[9])},
        {"the flag word", [](auto& c) { c.corruptNextMemoryRead(kFlagWord, 0x01); },
         "The bridge's HDCP flag word reads differently twice (Byte[0] 0x01, then 0x00); nothing is written."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug();
        row.fault(*card);
        EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
        EXPECT_TRUE(flashWriteReports().empty());
        EXPECT_TRUE(memoryWordWrites().empty());
        EXPECT_TRUE(wholeFlash() == flashBefore);
        EXPECT_EQ(card->memoryWord(kFlagWord), kFlagOff);
        EXPECT_THAT(logLines(), Contains(row.line));
        EXPECT_THAT(debug.text(), HasSubstr(row.line + "\n"));

        // Read right twice, the next set goes through.
        ASSERT_TRUE(KOVRSDK_Set_HDCP_Rx_Key(1));
        Bytes expected = flashBefore;
        expected[kCustomerArea + 3] = 1;
        EXPECT_TRUE(wholeFlash() == expected);
        EXPECT_EQ(card->memoryWord(kFlagWord), kFlagOn);
    }
}

TEST_P(HdcpAreaFaults, ARestoreThatCannotBeCheckedSaysSo) {
    struct Row {
        const char* name;
        std::function<void(telvoran::sim::SimCard&)> fault;
        std::vector<std::string> lines;
        // Flash write reports the set sends in all, where they are known.
        std::optional<uint64_t> writeReports;
    };
    // Where the card goes away: half-way through the first restore's write
    // (after the set's own write, whose second report is dropped), found by
    // a run without it; the exchanges are numbered alike on a new card.
    card->setFlashFaults({.dropWriteChunk = 2});
    EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
    const std::vector<uint64_t> writes = flashWriteReports();
    ASSERT_EQ(writes.size(), 2 * areaReports);
    const uint64_t midRestore = writes[areaReports + areaReports / 2];
    // Every read gives byte 5 with its lowest bit flipped: the set writes
    // it so and can never read back what it wrote or had.
    const auto flipped = static_cast<uint8_t>(area[5] ^ 0x01);
    const std::vector<Row> rows = {
        {"a bit that always reads wrong", [](auto& c) { c.corruptFlashReadBack(kCustomerArea + 5, 0x01); },
         {fmt::format("Customer area 1 reads back otherwise than written (Byte[5] 0x{:02x}, not 0x{:02x}).",
                      area[5], flipped),
          "Customer area 1 could not be restored: 1 of its 65536 bytes differ from before the write."},
         // The set's write and 3 restores, no more.
         4 * areaReports},
        {"a card that vanishes mid-restore",
         [midRestore](auto& c) {
             c.setFlashFaults({.dropWriteChunk = 2});
             c.vanishAfter(midRestore);
         },
         {"Customer area 1 could not be restored: it cannot be read back."},
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replug();
        row.fault(*card);
        EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
        if (row.writeReports) {
            EXPECT_EQ(flashWriteReports().size(), *row.writeReports);
        }
        for (const std::string& line : row.lines) {
            EXPECT_THAT(logLines(), Contains(line));
            EXPECT_THAT(debug.text(), HasSubstr(line + "\n"));
        }
    }
}

TEST_P(HdcpAreaFaults, AFlagWordRestoreThatFailsOnceIsRepeated) {
    // A dropped area report fails the set after the word was raised: the
    // area is restored, then the word. Which exchange writes the word back
    // is found by a run without the refusal; a new card numbers alike.
    // Sent, taken or not: the exchanges of the memory word writes.
    const auto wordWrites = [this] {
        const uint8_t commandReportId = config.layout.shape(telvoran::sim::ReportKind::ShortCommand).reportId;
        std::vector<uint64_t> numbers;
        for (const auto& entry : card->trace()) {
            const bool output = entry.direction == telvoran::sim::TraceDirection::Output;
            if (output && entry.reportId == commandReportId && entry.bytes.size() > 2 && entry.bytes[1] == 10 &&
                entry.bytes[2] == telvoran::sim::bridge::kMemoryWrite) {
                numbers.push_back(entry.number);
            }
        }
        return numbers;
    };
    card->setFlashFaults({.dropWriteChunk = 2});
    EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
    const std::vector<uint64_t> writes = wordWrites();
    ASSERT_EQ(writes.size(), 2u) << "the raise and the restore";

    replug();
    card->setFlashFaults({.dropWriteChunk = 2});
    card->failExchange(writes[1]);
    EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
    EXPECT_EQ(wordWrites().size(), 3u) << "the raise, the refused restore and its repeat";
    EXPECT_EQ(card->memoryWord(kFlagWord), kFlagOff);
    EXPECT_TRUE(wholeFlash() == flashBefore);
    for (const std::string& line : logLines()) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("could not be restored")));
    }
}

// Calls back into the library from the set's first progress record.
std::atomic<bool> g_calledBack{false};
std::vector<bool> g_innerResults;
DeviceListEntry* g_cards = nullptr;

// A version read opens a flash window too; an empty text is its refusal.
bool usbVersionRead() {
    char* version = KOVRSDK_Get_USB_FW_Ver();
    const bool read = version != nullptr && version[0] != '\0';
    KOVRSDK_Free_PeCHAR(&version);
    return read;
}

bool callBackIn(DevFwUpdateStateInfo*) {
    if (g_calledBack.exchange(true)) {
        return true;
    }
    uint8_t value = 0xEE;
    g_innerResults = {KOVRSDK_Set_HDCP_Rx_Key(0), KOVRSDK_Get_HDCP_Rx_Key(&value), KOVRSDK_Start_USB_FwUpdate(),
                      KOVRSDK_Start_MCU_FwUpdate(), usbVersionRead(), KOVRSDK_Select_Device(g_cards)};
    return true;
}

TEST_P(HdcpAreaFaults, ACallFromTheSetsCallbackIsRefused) {
    g_calledBack = false;
    g_innerResults.clear();
    core.m_settings = {{"DevIDNum", "1"}, {"DevDrvID0", "VID_ABCD&PID_2700"}};
    uint16_t count = 0;
    ASSERT_TRUE(KOVRSDK_Scan_DeviceList(&g_cards, &count));
    ASSERT_EQ(count, 1);
    forgetTraffic();
    // So that only the running set can refuse the starts.
    core.m_usbFileSet = 1;
    core.m_mcuFileSet = 1;
    core.m_cbDevFwUpdateStateInfo = &callBackIn;
    EXPECT_TRUE(KOVRSDK_Set_HDCP_Rx_Key(1));
    core.m_cbDevFwUpdateStateInfo = nullptr;
    core.m_usbFileSet = 0;
    core.m_mcuFileSet = 0;
    ASSERT_TRUE(g_calledBack);
    EXPECT_EQ(g_innerResults, std::vector<bool>(6, false));
    const std::string refusal = "A flash call is running on this thread; this call is refused.\n";
    const std::string text = debug.text();
    size_t refusals = 0;
    for (size_t at = text.find(refusal); at != std::string::npos; at = text.find(refusal, at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 6u);
    Bytes expected = flashBefore;
    expected[kCustomerArea + 3] = 1;
    EXPECT_TRUE(wholeFlash() == expected) << "the outer set's area, nothing of the inner one";
    EXPECT_EQ(card->memoryWord(kFlagWord), kFlagOn);

    // Once the set has returned, the same calls go through again.
    uint8_t value = 0;
    EXPECT_TRUE(KOVRSDK_Get_HDCP_Rx_Key(&value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(usbVersionRead());
    KOVRSDK_Free_DeviceList(&g_cards, &count);
}

INSTANTIATE_TEST_SUITE_P(ChipsAndLayouts, HdcpAreaFaults, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& param) {
                             return std::string(std::get<0>(param.param) ? "SmallReports" : "DefaultReports") +
                                    (std::get<1>(param.param) ? "Sectors4KiB" : "Sectors64KiB");
                         });

} // namespace hdcp_area_faults

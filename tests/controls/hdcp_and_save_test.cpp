// HDCP enable on cards with and without a microcontroller, and the save of
// the audio and HDCP settings with its status polling.
#include <numeric>

#include "controls/controls_fixture.h"

namespace {

using telvoran::testing::ControlsTest;
using Bytes = std::vector<uint8_t>;
using Writes = std::vector<std::pair<uint8_t, Bytes>>;

// The flash range a set rewrites on a card without a microcontroller: 0x10000 bytes, so 65536
// bytes starting at 0x510000.
constexpr uint32_t kCustomerArea = 0x510000;
constexpr uint32_t kAreaLength = 0x10000;
// A bridge memory word whose lowest bit follows the HDCP setting: 0xF9000001 after a set of 1 and
// 0xF9000000 after a set of 0.
constexpr uint32_t kFlagWord = 0x3FF0000;

class Hdcp : public ControlsTest {};

// The set writes 0x01 to register 0x0F and then the value to register 0x0E. A get also writes 0x01
// to 0x0F before it reads 0x0E.
TEST_F(Hdcp, SetOnAMicrocontrollerOpensTheFlagRegisterThenWritesIt) {
    const double start = elapsedMs();
    ASSERT_TRUE(KOVRSDK_Set_HDCP_Rx_Key(1));
    EXPECT_EQ(mcuWrites(), (Writes{{0x0F, {0x01}}, {0x0E, {0x01}}}));
    EXPECT_EQ(elapsedMs() - start, 100.0) << "100 ms between the two writes";
    EXPECT_EQ(mcu->registerValue(0x0E), 1);

    // Register 0x0E is cleared behind the library's back, so reading 0 proves that the get reads
    // the card and does not return what was set.
    forgetTraffic();
    mcu->setRegister(0x0E, 0);
    // 0xEE is a value no call here should produce, so a get that never writes its output stays
    // visible.
    uint8_t value = 0xEE;
    ASSERT_TRUE(KOVRSDK_Get_HDCP_Rx_Key(&value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(mcuWrites(), (Writes{{0x0F, {0x01}}}));
    // Only the last register read is pinned down, so the value must come from 0x0E.
    EXPECT_EQ(mcuRegistersRead().back(), 0x0E);
}

// The switch is read or written even when opening it failed; the call then
// fails, a get with the card's value and not the 0 of a failed read.
TEST_F(Hdcp, AFailedOpeningWriteFailsTheCallAfterTheSwitchWasReached) {
    // Refusing 0x0F makes the opening write fail while 0x0E still answers.
    mcu->nakRegister(0x0F);
    mcu->setRegister(0x0E, 1);
    uint8_t value = 0xEE;
    EXPECT_FALSE(KOVRSDK_Get_HDCP_Rx_Key(&value));
    EXPECT_EQ(value, 1);

    // Even with the opening write refused, the set still stores 0 in 0x0E.
    EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(0));
    EXPECT_EQ(mcu->registerValue(0x0E), 0);

    // With 0x0E refused as well, the read fails and the get hands back 0 instead of leaving the
    // 0xEE in place.
    mcu->nakRegister(0x0E);
    value = 0xEE;
    EXPECT_FALSE(KOVRSDK_Get_HDCP_Rx_Key(&value));
    EXPECT_EQ(value, 0) << "both failed: the 0 of a failed read";
}

// Each row turns off only one guard, so the expected text shows which check fired. The text
// appears twice because the get and the set each print it.
TEST_F(Hdcp, GuardsComeFirstAndTouchNothing) {
    struct Guard {
        uint8_t initialized;
        uint8_t selected;
        uint32_t state;
        std::string text;
    };
    const std::vector<Guard> guards{
        {0, 1, VideoConsoleCore::kIdle, "Please Initialization First!  ->  KOVRSDK_Init()\n"},
        {1, 0, VideoConsoleCore::kIdle, "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"},
        {1, 1, VideoConsoleCore::kUpdating, "Cannot get and set HDCP_enable when you update the firmware!\n"},
    };
    for (const Guard& guard : guards) {
        core.m_initialized = guard.initialized;
        core.m_deviceSelected = guard.selected;
        core.m_updateState = guard.state;
        debug.clear();
        uint8_t value = 0xEE;
        EXPECT_FALSE(KOVRSDK_Get_HDCP_Rx_Key(&value));
        // A guarded get leaves its output untouched.
        EXPECT_EQ(value, 0xEE);
        EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
        EXPECT_EQ(debug.text(), guard.text + guard.text);
    }
    // Across all three rows, no guard reaches the card or writes to the file log.
    EXPECT_TRUE(card->trace().empty());
    EXPECT_EQ(fileLog->text(), "");
}

// The customer area is filled with a running byte count, so a misplaced or lost chunk changes the
// comparison. Byte 3 is zeroed so that HDCP starts off.
class HdcpWithoutMcu : public ControlsTest {
protected:
    void SetUp() override {
        plug(cardWithoutMcu());
        area.resize(kAreaLength);
        // The iota on uint8_t wraps: 7, 8, …, 255, 0, 1, …
        std::iota(area.begin(), area.end(), uint8_t{7});
        area[3] = 0;
        ASSERT_TRUE(card->loadFlash(kCustomerArea, area));
        // Traffic from loading the flash is dropped, so the tests see only the calls they make.
        forgetTraffic();
    }

    // An output report longer than 4096 bytes counts as a flash data write. Shorter command
    // reports do not count.
    bool flashWritesSent() const {
        for (const auto& entry : card->trace()) {
            if (entry.direction == telvoran::sim::TraceDirection::Output && entry.bytes.size() > 4096) {
                return true;
            }
        }
        return false;
    }

    Bytes area;
};

TEST_F(HdcpWithoutMcu, SetChangesByteThreeOfTheCustomerAreaOnlyAndRaisesTheFlagWord) {
    // Setting 1 and then 0 checks that the second round turns off what the first turned on.
    for (const uint8_t value : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(value));
        ASSERT_TRUE(KOVRSDK_Set_HDCP_Rx_Key(value));
        Bytes expected = area;
        expected[3] = value;
        EXPECT_EQ(card->flashBytes(kCustomerArea, kAreaLength), expected) << "the rest of the area survives";
        EXPECT_EQ(card->memoryWord(kFlagWord), value != 0 ? 0xF9000001u : 0xF9000000u);

        uint8_t read = 0xEE;
        ASSERT_TRUE(KOVRSDK_Get_HDCP_Rx_Key(&read));
        EXPECT_EQ(read, value);
    }
}

TEST_F(HdcpWithoutMcu, GetReportsAnyNonZeroByteThreeAsOn) {
    // The byte is 0x5A rather than 1, so the get must report any non-zero byte as 1 and not pass
    // the byte through.
    ASSERT_TRUE(card->loadFlash(kCustomerArea + 3, Bytes{0x5A}));
    uint8_t value = 0;
    ASSERT_TRUE(KOVRSDK_Get_HDCP_Rx_Key(&value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(flashWritesSent());
}

TEST_F(HdcpWithoutMcu, AFailedAreaReadIsAFailureAndWritesNothing) {
    // Byte 3 starts as 1, so a get that handed back the card's byte would show 1, not the 0
    // expected.
    ASSERT_TRUE(card->loadFlash(kCustomerArea + 3, Bytes{1}));
    card->failCommandCode(telvoran::sim::bridge::kFlashRead);
    uint8_t value = 0xEE;
    EXPECT_FALSE(KOVRSDK_Get_HDCP_Rx_Key(&value));
    EXPECT_EQ(value, 0) << "a failed area read hands back 0";

    forgetTraffic();
    EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(0));
    EXPECT_FALSE(flashWritesSent());
    EXPECT_TRUE(memoryWordWrites().empty());
    card->clearFaults();
    // The expected area is the setup's, with byte 3 as it was loaded above.
    area[3] = 1;
    EXPECT_EQ(card->flashBytes(kCustomerArea, kAreaLength), area);
}

TEST_F(HdcpWithoutMcu, AFailedAreaWriteIsAFailure) {
    card->failCommandCode(telvoran::sim::bridge::kFlashWrite);
    EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
}

TEST_F(HdcpWithoutMcu, AFailedSetLeavesTheAreaAndTheFlagWordAsTheyWere) {
    // A flash report carries 4096 bytes: the area is 16 reports each way;
    // the set reads it, writes it, then reads it back.
    struct Row {
        const char* name;
        telvoran::sim::FlashFaults faults;
    };
    const std::vector<Row> rows = {
        {"a write report taken but never programmed", {.dropWriteChunk = 2}},
        {"a write report refused half-way", {.failWriteChunk = 7}},
        {"a failed read-back", {.failReadChunk = 16 + 3}},
        {"a write window that does not open", {.failWindowOpen = 2}},
    };
    // Each row reloads the area and lowers the flag word, because the successful set at the end of
    // the previous row turned byte 3 on.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(card->loadFlash(kCustomerArea, area));
        card->setMemoryWord(kFlagWord, 0xF9000000);
        card->setFlashFaults(row.faults);
        // Whatever the fault, a failed set must leave the whole area and the flag word as they
        // were.
        EXPECT_FALSE(KOVRSDK_Set_HDCP_Rx_Key(1));
        EXPECT_EQ(card->flashBytes(kCustomerArea, kAreaLength), area);
        EXPECT_EQ(card->memoryWord(kFlagWord), 0xF9000000u);

        // The next set starts from the card's own area again.
        card->setFlashFaults({});
        ASSERT_TRUE(KOVRSDK_Set_HDCP_Rx_Key(1));
        Bytes expected = area;
        expected[3] = 1;
        EXPECT_EQ(card->flashBytes(kCustomerArea, kAreaLength), expected);
    }
}

class ParameterSave : public ControlsTest {};

// Each status read of register 0xBC costs 100 ms, and the status picks the text. 0x30 has both the
// erase and the write bits set, so it is unknown. A card that stays busy is given up on silently
// after 30 reads, which takes 3100 ms.
TEST_F(ParameterSave, TheStatusDecidesTextAndResult) {
    struct Case {
        uint32_t busyReads;
        uint8_t status;
        bool result;
        std::string text;
        double elapsedMs;
    };
    const std::vector<Case> cases{
        {0, 0x00, true, "Save Parameters Complete!", 100},
        {2, 0x00, true, "Save Parameters Complete!", 300},
        {0, 0x10, false, "Save Parameters Erase Error!", 100},
        {0, 0x20, false, "Save Parameters Write Error!", 100},
        {0, 0x40, false, "Save Parameters Error!", 100},
        {0, 0x30, false, "Save Parameters Unknown Error!", 100},
        {telvoran::sim::SimMicrocontroller::kBusyForever, 0x00, false, "", 3100},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        // A new card for each row keeps the write and read lists to this call alone.
        plug({});
        mcu->setSaveBusyReads(row.busyReads);
        mcu->setSaveResult(row.status);
        const auto start = elapsedMs();
        EXPECT_EQ(KOVRSDK_Save_Audio_HDCP_Parameters(), row.result);
        EXPECT_EQ(debug.text(), row.text);
        EXPECT_EQ(elapsedMs() - start, row.elapsedMs);
        EXPECT_EQ(mcuWrites(), (Writes{{0xBC, {0x01}}}));
        // For 2 busy reads the count is 2 + 1 = 3 reads. For busy forever it is 30 + 0 = 30, since
        // no final answer is ever read.
        const size_t statusReads = std::min<uint32_t>(row.busyReads, 30) + (row.busyReads < 30 ? 1 : 0);
        EXPECT_EQ(mcuRegistersRead(), Bytes(statusReads, 0xBC));
        // The save reaches the microcontroller exactly once, whatever status follows.
        EXPECT_EQ(mcu->audioSaveCount(), 1u);
    }
}

TEST_F(ParameterSave, FailedTransfersSayIicAccessFail) {
    plug(cardWithoutMcu());
    EXPECT_FALSE(KOVRSDK_Save_Audio_HDCP_Parameters());
    EXPECT_EQ(debug.text(), "Iic Access Fail!");

    plug({});
    mcu->setSaveBusyReads(telvoran::sim::SimMicrocontroller::kBusyForever);
    // After the third sleep the card stops answering, so the poll ends on a failed transfer and
    // not on the 30-read limit.
    clock.atSleep(3, [this] { card->stopAnswering(true); });
    const auto start = elapsedMs();
    EXPECT_FALSE(KOVRSDK_Save_Audio_HDCP_Parameters());
    EXPECT_EQ(debug.text(), "Iic Access Fail!");
    EXPECT_LE(elapsedMs() - start, 300 + 1000 + 1) << "one exchange timeout after the card went";
}

TEST_F(ParameterSave, GuardsHaveTheirOwnUpdateText) {
    // The save has its own update-guard text and sends nothing to the card.
    core.m_updateState = VideoConsoleCore::kUpdating;
    EXPECT_FALSE(KOVRSDK_Save_Audio_HDCP_Parameters());
    EXPECT_EQ(debug.text(), "Cannot Save_Parameters when you update the firmware!\n");
    EXPECT_TRUE(card->trace().empty());
}

// The request writes the same 0xBC command as a full save, but it returns without polling the
// status or sleeping.
TEST_F(ParameterSave, ARequestedSaveNeitherWaitsNorReads) {
    const double start = elapsedMs();
    core.Request_Save_Parameters();
    EXPECT_EQ(mcuWrites(), (Writes{{0xBC, {0x01}}}));
    EXPECT_TRUE(mcuRegistersRead().empty());
    EXPECT_EQ(elapsedMs() - start, 0.0);
}

} // namespace

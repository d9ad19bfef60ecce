// The LED parameter table: read whole, saved, reset and cleared, and the
// records the class interface hands on.
#include <array>
#include <cstddef>

#include "controls/controls_fixture.h"
#include "controls/led_parameters.h"

namespace {

using telvoran::testing::ControlsTest;
using VideoConsoleCore::LedParameterTable;
using VideoConsoleCore::LightRecord;
using Bytes = std::vector<uint8_t>;
using Table = std::array<uint8_t, 80>;

// 80 bytes, 16 slots of 5, numbered 1 to 80, so every byte's position can be recognised after a
// read or a save.
Table numberedTable() {
    Table table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(i + 1);
    }
    return table;
}

std::vector<LightRecord> g_seenRecords;
// The callback receives each record as a void pointer and keeps a copy. SetUp clears the copies so
// that no test sees an earlier test's records.
bool seeRecord(void* record) {
    g_seenRecords.push_back(*static_cast<LightRecord*>(record));
    return true;
}

// These are the six bytes a record holds: index, effect, the three colour bytes and extra.
Bytes recordBytes(const LightRecord& record) {
    return {record.index, record.effect, record.colors[0], record.colors[1], record.colors[2], record.extra};
}

class LedParameters : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        g_seenRecords.clear();
    }
};

// Slot 0 holds bytes 1 to 5, with e = 1. It reads back as {1, 1, 2, 4, 3, 5}: index 1, effect 1,
// the second and third colour bytes exchanged, then extra 5.
TEST_F(LedParameters, AReadGivesSixteenRecordsWithTheSecondAndThirdColourBytesExchanged) {
    mcu->setLedParameterTable(numberedTable());
    // The callback is registered as a plain pointer and must be called once per record, in slot
    // order.
    core.m_cbLightInfo = reinterpret_cast<void*>(&seeRecord);
    const auto records = core.Read_Led_Parameters();
    ASSERT_EQ(records.size(), 16u);
    for (size_t slot = 0; slot < 16; ++slot) {
        const auto e = static_cast<uint8_t>(5 * slot + 1);
        EXPECT_EQ(recordBytes(records[slot]),
                  (Bytes{static_cast<uint8_t>(slot + 1), e, static_cast<uint8_t>(e + 1), static_cast<uint8_t>(e + 3),
                         static_cast<uint8_t>(e + 2), static_cast<uint8_t>(e + 4)}))
            << "slot " << slot << ": the last slots come back as the card holds them";
    }
    ASSERT_EQ(g_seenRecords.size(), 16u);
    EXPECT_EQ(recordBytes(g_seenRecords[15]), recordBytes(records[15]));
    EXPECT_EQ(mcuRegistersRead(), Bytes{0xBC});
    // The whole table is read in a single 85-byte access of register 0xBC.
    EXPECT_EQ(mcu->accesses().back().bytes.size(), 85u) << "the block is read whole";
}

TEST_F(LedParameters, AFailedReadGivesNoRecordsAndNoCallback) {
    // Without a microcontroller the read returns no records and never calls the callback.
    plug(cardWithoutMcu());
    core.m_cbLightInfo = reinterpret_cast<void*>(&seeRecord);
    EXPECT_TRUE(core.Read_Led_Parameters().empty());
    EXPECT_TRUE(g_seenRecords.empty());
    EXPECT_EQ(debug.text(), "Iic Access Fail!");
}

TEST_F(LedParameters, ReadThenSaveKeepsEverySlot) {
    mcu->setLedParameterTable(numberedTable());
    LedParameterTable table{};
    for (const LightRecord& record : core.Read_Led_Parameters()) {
        // Records are placed back by index - 1. Because the saved table equals the numbered one,
        // entryFromLightRecord reverses the colour exchange that the read applies.
        table[record.index - 1] = VideoConsoleCore::entryFromLightRecord(record);
    }
    // Clearing the card's table first makes sure the comparison can only pass through the save.
    mcu->setLedParameterTable({});
    core.Save_Led_Parameters(table);
    EXPECT_EQ(mcu->ledParameterTable(), numberedTable());
    EXPECT_EQ(debug.text(), "Save Led Parameters Complete!");
}

TEST_F(LedParameters, SavesWriteTheirTableAfterTheSaveCommand) {
    core.Save_Led_Parameters(VideoConsoleCore::ledTableFromBytes(numberedTable()));
    const auto writes = mcuWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, 0xBC);
    // The save's single write to 0xBC is 0x02 and four zero bytes, followed by the 80 table bytes
    // unchanged.
    Bytes expected{0x02, 0, 0, 0, 0};
    const Table table = numberedTable();
    expected.insert(expected.end(), table.begin(), table.end());
    EXPECT_EQ(writes[0].second, expected);

    // The default table slot by slot: effect, colour in the light
    // controller's order, extra.
    const std::array<Bytes, 16> defaultSlots = {{
        {1, 0x00, 0x00, 0xFF, 0},
        {1, 0x00, 0xFF, 0x00, 0},
        {4, 0x00, 0x00, 0x00, 0},
        {5, 0x00, 0x00, 0x00, 0},
        {1, 0xFF, 0x00, 0x00, 0},
        {3, 0xFF, 0x00, 0xE0, 0},
        {1, 0x30, 0x08, 0x30, 0},
        {3, 0xFF, 0x00, 0x00, 0},
        {3, 0xFF, 0x00, 0x00, 0},
        {2, 0xFF, 0x00, 0x00, 0},
        {1, 0xFF, 0x00, 0x00, 0},
        {2, 0xFF, 0x00, 0xA0, 0},
        {1, 0xFF, 0x00, 0xA0, 0},
        {2, 0xFF, 0x00, 0xA0, 0},
        {1, 0xFF, 0x00, 0xA0, 0},
        {3, 0xFF, 0x00, 0x00, 0},
    }};
    core.Reset_Led_Parameters();
    const Table defaults = mcu->ledParameterTable();
    for (size_t slot = 0; slot < defaultSlots.size(); ++slot) {
        const auto begin = defaults.begin() + static_cast<std::ptrdiff_t>(5 * slot);
        EXPECT_EQ(Bytes(begin, begin + 5), defaultSlots[slot]) << "default slot " << slot;
    }
    const auto records = core.Read_Led_Parameters();
    ASSERT_EQ(records.size(), 16u);
    // Default slot 0 is {1, 0x00, 0x00, 0xFF, 0}. It reads back with index 1 and its second and
    // third colour bytes exchanged.
    EXPECT_EQ(recordBytes(records[0]), (Bytes{1, 1, 0x00, 0xFF, 0x00, 0}));
    core.Reset_Led_Parameters();
    EXPECT_EQ(mcu->ledParameterTable(), defaults) << "the same table on every reset";

    // Clearing writes a table of 80 zero bytes.
    core.Clear_Led_Parameters();
    EXPECT_EQ(mcu->ledParameterTable(), Table{}) << "every slot cleared";
}

TEST_F(LedParameters, TheSaveStatusDecidesTheText) {
    struct Case {
        uint32_t busyReads;
        uint8_t status;
        std::string text;
        size_t statusReads;
        double elapsedMs;
    };
    // Here each status read also costs 100 ms, so 3 busy reads give 4 reads and 400 ms. A card
    // that stays busy is given up on after 10 reads and 1100 ms, with no text. The status 0x11 is
    // unknown.
    const std::vector<Case> cases{
        {0, 0x00, "Save Led Parameters Complete!", 1, 100},
        {3, 0x00, "Save Led Parameters Complete!", 4, 400},
        {0, 0x10, "Save Led Parameters Erase Error!", 1, 100},
        {0, 0x20, "Save Led Parameters Write Error!", 1, 100},
        {0, 0x40, "Save Led Parameters Error!", 1, 100},
        {0, 0x11, "Save Led Parameters Unknown Error!", 1, 100},
        {telvoran::sim::SimMicrocontroller::kBusyForever, 0x00, "", 10, 1100},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        plug({});
        mcu->setSaveBusyReads(row.busyReads);
        mcu->setSaveResult(row.status);
        const double start = elapsedMs();
        // Clear_Led_Parameters serves as the trigger for the save and its status polling.
        core.Clear_Led_Parameters();
        EXPECT_EQ(debug.text(), row.text);
        EXPECT_EQ(mcuRegistersRead(), Bytes(row.statusReads, 0xBC));
        EXPECT_EQ(elapsedMs() - start, row.elapsedMs);
    }
}

TEST_F(LedParameters, TheLightUpdateFlagIsRegisterB0) {
    uint8_t value = 1;
    // A first argument of 0 writes the value to register 0xB0, and 1 reads the register into it. A
    // null value pointer makes the call fail.
    EXPECT_TRUE(core.Led_Update_Flag(0, &value));
    EXPECT_EQ(mcu->registerValue(0xB0), 1);
    mcu->setRegister(0xB0, 0);
    value = 9;
    EXPECT_TRUE(core.Led_Update_Flag(1, &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(core.Led_Update_Flag(1, nullptr));
}

} // namespace

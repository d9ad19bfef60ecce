// The chip index the bridge reports, turned into a part and its geometry,
// against a simulated card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_log_capture.h"
#include "flash/flash_chip_table.h"
#include "support/debug_capture.h"
#include "support/sim_card_fixture.h"

namespace {

using namespace VideoConsoleCore;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using telvoran::testing::DebugCapture;
using telvoran::testing::FileLogCapture;

// resetFlashIdentification clears g_FlashChipIndex and FlashGeometry. These are globals, so
// without it a test could see the previous test's chip.
class FlashIdentification : public telvoran::testing::SimCardTest {
protected:
    void SetUp() override {
        card = attachAndSelect();
        core.resetFlashIdentification();
    }

    std::shared_ptr<telvoran::sim::SimCard> card;
    DebugCapture debug;
    // Hooks the file log into core, which the base class has already built.
    FileLogCapture fileLog{core};
};

TEST_F(FlashIdentification, ReportsThePartAndItsGeometry) {
    // The answer bytes 0x19, 0x00 come out as index 25.
    ASSERT_TRUE(card->setFlashIdAnswer({0x19, 0x00}));
    core.m_fwFilePath = "/firmware/card.hex";

    EXPECT_TRUE(core.getFlashId());

    EXPECT_EQ(g_FlashChipIndex.load(), 25u);
    EXPECT_EQ(core.m_bytesPerBlock, 65536u);
    // The console shows the id line, then the firmware path.
    EXPECT_EQ(debug.text(), "Device ID: 25\n/firmware/card.hex\n");
    // A fixed banner comes first, then the row's name and geometry. Worked example: 128 blocks of
    // one 65536-byte sector make 8 MB.
    EXPECT_THAT(fileLog.infoMessages(),
                ElementsAre("----------------------------------------", "NOR(0, 0) init device",
                            "----------------------------------------", "Name            : MX_25L6445E",
                            "Page Size       : 256 Bytes", "Sector Size     : 65536 Bytes",
                            "Total Blocks    : 128", "Device ID       : 25", "Pages per Sector: 256",
                            "Sector in Block : 1", "Total Size      : 8 MB"));
}

struct IdentificationCase {
    uint16_t reported;
    // reported is what the card answers and may lie past the table.
    uint32_t index;  // what g_FlashChipIndex holds afterwards
    std::string partName;
    uint32_t bytesPerBlock;
    std::string pagesPerSectorLine;
    std::string totalSizeLine;
};

class IdentificationByIndex : public FlashIdentification,
                              public ::testing::WithParamInterface<IdentificationCase> {};

TEST_P(IdentificationByIndex, TakesTheRowOfTheReportedIndex) {
    const IdentificationCase& c = GetParam();
    ASSERT_TRUE(card->setFlashChipIndex(c.reported));

    EXPECT_TRUE(core.getFlashId());

    EXPECT_EQ(g_FlashChipIndex.load(), c.index);
    EXPECT_EQ(core.m_bytesPerBlock, c.bytesPerBlock);
    // The console shows the index as read, the file log the row taken.
    EXPECT_EQ(debug.text(), "Device ID: " + std::to_string(c.reported) + "\n");
    const auto lines = fileLog.infoMessages();
    EXPECT_THAT(lines, ::testing::Contains("Name            : " + c.partName));
    EXPECT_THAT(lines, ::testing::Contains("Device ID       : " + std::to_string(c.index)));
    EXPECT_THAT(lines, ::testing::Contains(c.pagesPerSectorLine));
    EXPECT_THAT(lines, ::testing::Contains(c.totalSizeLine));
}

// Indices from 44 up, including 65535, fall back to row 25. Total size is blocks times sectors per
// block times sector size, in whole MB rounded down. For row 34 that is 4 × 65536 = 256 KB, shown
// as 0 MB. m_bytesPerBlock takes the sector size, 4096 for rows 32 and 33 even though a block
// holds 16 sectors.
INSTANTIATE_TEST_SUITE_P(
    Rows, IdentificationByIndex,
    ::testing::Values(
        IdentificationCase{0, 0, "AMIC__A25L032", 65536, "Pages per Sector: 256", "Total Size      : 4 MB"},
        IdentificationCase{32, 32, "GD_GD25Q128C", 4096, "Pages per Sector: 16", "Total Size      : 16 MB"},
        IdentificationCase{33, 33, "GD_GD25Q512MC", 4096, "Pages per Sector: 16", "Total Size      : 64 MB"},
        IdentificationCase{34, 34, "NUMON_M25P20", 65536, "Pages per Sector: 256", "Total Size      : 0 MB"},
        IdentificationCase{38, 38, "SST_25VF016B", 65536, "Pages per Sector: 128", "Total Size      : 2 MB"},
        IdentificationCase{43, 43, "ZB_25VQ128", 65536, "Pages per Sector: 256", "Total Size      : 16 MB"},
        IdentificationCase{44, 25, "MX_25L6445E", 65536, "Pages per Sector: 256", "Total Size      : 8 MB"},
        IdentificationCase{256, 25, "MX_25L6445E", 65536, "Pages per Sector: 256", "Total Size      : 8 MB"},
        IdentificationCase{65535, 25, "MX_25L6445E", 65536, "Pages per Sector: 256", "Total Size      : 8 MB"}));

// Row 1 has no geometry. After a chip with geometry, m_bytesPerBlock must drop to 0, and the file
// log gets only the banner, name and id.
TEST_F(FlashIdentification, PartWithoutGeometryLeavesTheSectorSizeUnknown) {
    ASSERT_TRUE(card->setFlashChipIndex(25));
    ASSERT_TRUE(core.getFlashId());
    fileLog.clear();
    ASSERT_TRUE(card->setFlashChipIndex(1));

    EXPECT_TRUE(core.getFlashId());

    EXPECT_EQ(g_FlashChipIndex.load(), 1u);
    EXPECT_EQ(core.m_bytesPerBlock, 0u) << "the earlier chip's sector size must not carry over";
    EXPECT_THAT(fileLog.infoMessages(),
                ElementsAre("----------------------------------------", "NOR(0, 0) init device",
                            "----------------------------------------", "Name            : AMIC__A25Q032",
                            "Device ID       : 1"));
}

TEST_F(FlashIdentification, FailedReadChangesNothing) {
    // Makes the card fail the command the id request uses.
    card->failCommandCode(0x04);
    EXPECT_FALSE(core.getFlashId());
    EXPECT_EQ(g_FlashChipIndex.load(), kNoFlashChipIndex);
    EXPECT_EQ(debug.text(), "Unknown error: Couldn't execute REPORT_FLASH_GET_ID function\n");
    EXPECT_THAT(fileLog.text(), Not(HasSubstr("NOR(0, 0) init device")));

    card->clearFaults();
    ASSERT_TRUE(card->setFlashChipIndex(32));
    ASSERT_TRUE(core.getFlashId());
    card->failCommandCode(0x04);
    EXPECT_FALSE(core.getFlashId());
    EXPECT_EQ(g_FlashChipIndex.load(), 32u);
    EXPECT_EQ(core.m_bytesPerBlock, 4096u);
}

TEST_F(FlashIdentification, NeedsAFoundCard) {
    // With m_hidFound at 0 the call stops before any card traffic.
    core.m_hidFound = 0;
    EXPECT_FALSE(core.getFlashId());
    EXPECT_EQ(debug.text(), "Device not found !");
    EXPECT_TRUE(card->trace().empty());
}

TEST_F(FlashIdentification, ResetForgetsTheChip) {
    // The card's default answer is enough for the read to succeed here.
    ASSERT_TRUE(core.getFlashId());
    core.resetFlashIdentification();
    EXPECT_EQ(g_FlashChipIndex.load(), kNoFlashChipIndex);
    EXPECT_EQ(core.m_bytesPerBlock, 0u);
    // Reset also zeroes the global geometry, not only the index.
    EXPECT_EQ(FlashGeometry.sectorSize, 0u);
}

// Each row's tableIndex equals its position and reserved is 0, so a lookup by index and the row's
// own index agree.
TEST(FlashChipTable, RowsSitAtTheirOwnIndex) {
    for (uint32_t i = 0; i < FlashChipTable.size(); ++i) {
        EXPECT_EQ(FlashChipTable[i].tableIndex, i);
        EXPECT_EQ(FlashChipTable[i].reserved, 0u);
    }
    struct Row {
        uint32_t index;
        uint16_t manufacturer;
        uint16_t device;
        uint32_t type;
        std::string name;
    };
    for (const Row& row : {Row{0, 0x37, 0x3016, 0x15, "AMIC__A25L032"}, Row{1, 0x37, 0x4016, 0x15, "AMIC__A25Q032"},
                           Row{25, 0xC2, 0x2017, 0x16, "MX_25L6445E"}, Row{28, 0xC2, 0x201A, 0x19, "MX_25L51245G"},
                           Row{32, 0xC8, 0x4018, 0x17, "GD_GD25Q128C"}, Row{34, 0x20, 0x2012, 0xFF, "NUMON_M25P20"},
                           Row{38, 0xBF, 0x2541, 0x41, "SST_25VF016B"}, Row{43, 0x5E, 0x4018, 0x17, "ZB_25VQ128"}}) {
        const FlashChipRecord& chip = FlashChipTable[row.index];
        EXPECT_EQ(chip.manufacturerId, row.manufacturer) << row.index;
        EXPECT_EQ(chip.deviceId, row.device) << row.index;
        EXPECT_EQ(chip.typeCode, row.type) << row.index;
        EXPECT_EQ(chip.partName, row.name) << row.index;
    }
}

// In this list largePart is 1 only above 16 MB. For example, 512 × 65536 is 32 MB and is marked,
// while 256 × 65536 is 16 MB and is not.
TEST(FlashChipTable, GeometryOfEachKindOfPart) {
    struct Case {
        uint32_t index;
        FlashGeometryRecord expected;
    };
    const Case cases[] = {
        {34, {256, 256, 65536, 1, 4, 0}},    {15, {256, 256, 65536, 1, 16, 0}},
        {39, {256, 256, 65536, 1, 32, 0}},   {41, {256, 256, 65536, 1, 64, 0}},
        {42, {256, 256, 65536, 1, 128, 0}},  {26, {256, 256, 65536, 1, 256, 0}},
        {27, {256, 256, 65536, 1, 512, 1}},  {28, {256, 256, 65536, 1, 1024, 1}},
        {32, {256, 16, 4096, 16, 256, 0}},   {33, {256, 16, 4096, 16, 1024, 1}},
        {38, {512, 128, 65536, 1, 32, 0}},
    };
    for (const Case& c : cases) {
        FlashGeometryRecord geometry;
        EXPECT_TRUE(flashGeometryById(geometry, FlashChipTable[c.index]));
        EXPECT_EQ(geometry.pageSize, c.expected.pageSize) << c.index;
        EXPECT_EQ(geometry.pagesPerSector, c.expected.pagesPerSector) << c.index;
        EXPECT_EQ(geometry.sectorSize, c.expected.sectorSize) << c.index;
        EXPECT_EQ(geometry.sectorsPerBlock, c.expected.sectorsPerBlock) << c.index;
        EXPECT_EQ(geometry.totalBlocks, c.expected.totalBlocks) << c.index;
        EXPECT_EQ(geometry.largePart, c.expected.largePart) << c.index;
    }
    // A row without geometry returns false and leaves the record exactly as it was.
    FlashGeometryRecord untouched{1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(flashGeometryById(untouched, FlashChipTable[1]));
    EXPECT_EQ(untouched.sectorSize, 3u);
    EXPECT_EQ(untouched.largePart, 6);
}

} // namespace

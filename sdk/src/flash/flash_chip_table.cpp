#include "flash/flash_chip_table.h"

namespace VideoConsoleCore {

// Type codes: the part's size as a power of two, less one (2^22 bytes give
// 0x15), apart from the two parts that have their own code.
const std::array<FlashChipRecord, kFlashChipCount> FlashChipTable = {{
    {0x37, 0x3016, 0x15, "AMIC__A25L032", 0, 0},
    {0x37, 0x4016, 0x15, "AMIC__A25Q032", 1, 0},
    {0x1F, 0x4600, 0x14, "ATMEL_AT26DF161", 2, 0},
    {0x1F, 0x4700, 0x15, "ATMEL__AT26D321", 3, 0},
    {0x68, 0x4017, 0x16, "BY_25Q64AS", 4, 0},
    {0x68, 0x4018, 0x17, "BY_25Q128AS", 5, 0},
    {0x1C, 0x2016, 0x15, "EON__EN25P32", 6, 0},
    {0x1C, 0x2015, 0x14, "EON__EN25B16", 7, 0},
    {0x1C, 0x2016, 0x15, "EON__EN25B32", 8, 0},
    {0x1C, 0x2017, 0x16, "EON__EN25B64", 9, 0},
    {0x1C, 0x3115, 0x14, "EON__EN25F16", 10, 0},
    {0x1C, 0x3116, 0x15, "EON__EN25F32", 11, 0},
    {0x1C, 0x3015, 0x14, "EON_EN25Q16", 12, 0},
    {0x1C, 0x3016, 0x15, "EON_EN25Q32A", 13, 0},
    {0x1C, 0x3114, 0x13, "EON_EN25F80", 14, 0},
    {0x1C, 0x3014, 0x13, "EON_EN25Q80A", 15, 0},
    {0x1C, 0x3017, 0x16, "EON_EN25Q64", 16, 0},
    {0x1C, 0x7016, 0x15, "EON_EN25QH32", 17, 0},
    {0x4A, 0x2015, 0x14, "ES__ES25M16A", 18, 0},
    {0x8C, 0x2115, 0x14, "ESMT_F25L16PA", 19, 0},
    {0x8C, 0x4116, 0x15, "ESMT_F25L32Q", 20, 0},
    {0xC2, 0x2015, 0x14, "MX__25L1605A", 21, 0},
    {0xC2, 0x2016, 0x15, "MX__25L3205D", 22, 0},
    {0xC2, 0x5E16, 0x15, "MX__25L3235D", 23, 0},
    {0xC2, 0x2415, 0x14, "MX__25L1635D", 24, 0},
    {0xC2, 0x2017, 0x16, "MX_25L6445E", 25, 0},
    {0xC2, 0x2018, 0x17, "MX_25L12835F", 26, 0},
    {0xC2, 0x2019, 0x18, "MX_25L25735F", 27, 0},
    {0xC2, 0x201A, 0x19, "MX_25L51245G", 28, 0},
    {0xC8, 0x4017, 0x16, "GD_GD25Q64B", 29, 0},
    {0xC8, 0x4016, 0x15, "GD_GD25Q32", 30, 0},
    {0xC8, 0x4015, 0x14, "GD_GD25Q16", 31, 0},
    {0xC8, 0x4018, 0x17, "GD_GD25Q128C", 32, 0},
    {0xC8, 0x4020, 0x19, "GD_GD25Q512MC", 33, 0},
    {0x20, 0x2012, 0xFF, "NUMON_M25P20", 34, 0},
    {0x20, 0x2016, 0x15, "NUMON_M25P32", 35, 0},
    {0x01, 0x0214, 0x14, "SPAN_S25FL016A", 36, 0},
    {0x01, 0x0215, 0x15, "SPAN_S25FL032A", 37, 0},
    {0xBF, 0x2541, 0x41, "SST_25VF016B", 38, 0},
    {0xEF, 0x3015, 0x14, "WIN__W25X16A", 39, 0},
    {0xEF, 0x3016, 0x15, "WIN_W25X32V", 40, 0},
    {0xEF, 0x4016, 0x15, "WIN_W25Q32BV", 41, 0},
    {0xEF, 0x4017, 0x16, "WIN__W25Q64BV", 42, 0},
    {0x5E, 0x4018, 0x17, "ZB_25VQ128", 43, 0},
}};

FlashGeometryRecord FlashGeometry;
std::atomic<uint32_t> g_FlashChipIndex{kNoFlashChipIndex};

namespace {

// Most parts: 256-byte pages, uniform 64 KiB sectors, one sector per block.
void uniform64KiB(FlashGeometryRecord& geometry, uint16_t totalBlocks) {
    geometry.pageSize = 256;
    geometry.pagesPerSector = 256;
    geometry.sectorSize = 65536;
    geometry.sectorsPerBlock = 1;
    geometry.totalBlocks = totalBlocks;
}

// Parts with 4 KiB sectors, sixteen to a 64 KiB block.
void blocksOf4KiB(FlashGeometryRecord& geometry, uint16_t totalBlocks) {
    geometry.pageSize = 256;
    geometry.pagesPerSector = 16;
    geometry.sectorSize = 4096;
    geometry.sectorsPerBlock = 16;
    geometry.totalBlocks = totalBlocks;
}

} // namespace

bool flashGeometryById(FlashGeometryRecord& geometry, const FlashChipRecord& record) {
    switch (record.tableIndex) {
    case 34: uniform64KiB(geometry, 4); return true;
    case 14:
    case 15: uniform64KiB(geometry, 16); return true;
    case 2:
    case 7:
    case 10:
    case 12:
    case 18:
    case 19:
    case 21:
    case 24:
    case 31:
    case 36:
    case 39: uniform64KiB(geometry, 32); return true;
    case 0:
    case 3:
    case 6:
    case 8:
    case 11:
    case 13:
    case 17:
    case 20:
    case 22:
    case 23:
    case 30:
    case 35:
    case 37:
    case 40:
    case 41: uniform64KiB(geometry, 64); return true;
    case 4:
    case 9:
    case 16:
    case 25:
    case 29:
    case 42: uniform64KiB(geometry, 128); return true;
    case 5:
    case 26:
    case 43: uniform64KiB(geometry, 256); return true;
    case 27:
        uniform64KiB(geometry, 512);
        geometry.largePart = 1;
        return true;
    case 28:
        uniform64KiB(geometry, 1024);
        geometry.largePart = 1;
        return true;
    case 32: blocksOf4KiB(geometry, 256); return true;
    case 33:
        blocksOf4KiB(geometry, 1024);
        geometry.largePart = 1;
        return true;
    case 38:
        geometry.pageSize = 512;
        geometry.pagesPerSector = 128;
        geometry.sectorSize = 65536;
        geometry.sectorsPerBlock = 1;
        geometry.totalBlocks = 32;
        return true;
    default: return false;  // index 1: the part's geometry is not known
    }
}

} // namespace VideoConsoleCore

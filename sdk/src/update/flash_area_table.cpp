#include "update/flash_area_table.h"

namespace VideoConsoleCore {

const std::array<FlashAreaRecord, 3> FlashAreaTable = {{
    {0x180000, 0x370000},  // Firmware Area
    {0x4F0000, 0x10000},   // Private Area
    {0x500000, 0x300000},  // Customized Area
}};

} // namespace VideoConsoleCore

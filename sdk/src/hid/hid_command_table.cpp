#include "hid/hid_command_table.h"

namespace VideoConsoleCore {

const std::array<HidCommandSpec, 19> HidCommandSpecTable = {{
    {kHidOutput, 1, 0x00, 10},  // REPORT_MEM_WRITE
    {kHidOutput, 1, 0x01, 6},   // REPORT_MEM_READ (request)
    {kHidInput, 1, 0x02, 2},    // REPORT_MEM_READ (answer)
    {kHidOutput, 1, 0x03, 7},   // REPORT_FLASH_ACCESS_MODE
    {kHidInput, 1, 0x04, 2},    // REPORT_FLASH_GET_ID
    {kHidOutput, 1, 0x05, 6},   // REPORT_FLASH_SET_LEN
    {kHidOutput, 0, 0x10, 255}, // REPORT_FLASH_WRITE, BURST_FLASH_WRITE
    {kHidInput, 0, 0x11, 255},  // REPORT_FLASH_READ, BURST_FLASH_READ
    {kHidOutput, 2, 0x06, 4},   // REPORT_IIC_WRITE(OUTPUT)
    {kHidInput, 2, 0x06, 2},    // REPORT_IIC_WRITE(INPUT)
    {kHidOutput, 2, 0x07, 4},   // REPORT_IIC_READ(OUTPUT)
    {kHidInput, 2, 0x07, 2},    // REPORT_IIC_READ(INPUT)
    {kHidOutput, 1, 0x08, 4},   // REPORT_GPIO_SET
    {kHidOutput, 1, 0x09, 4},   // REPORT_GPIO_WRITE
    {kHidOutput, 1, 0x0A, 3},   // REPORT_GPIO_READ(OUTPUT)
    {kHidInput, 1, 0x0A, 2},    // REPORT_GPIO_READ(INPUT)
    {kHidInput, 2, 0x0B, 2},    // REPORT_HDMI_INFO
    {kHidInput, 2, 0x0C, 2},    // (unnamed)
    {kHidInput, 2, 0x0D, 2},    // REPORT_USB_INFO
}};

} // namespace VideoConsoleCore

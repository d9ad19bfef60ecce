#pragma once
// The card's command protocol: one row per report the library sends or
// reads, naming its direction, report kind, command code and length byte.
#include <array>
#include <cstddef>
#include <cstdint>

namespace VideoConsoleCore {

struct HidCommandSpec {
    uint32_t direction;   // 1 output, 0 input; passed on as the report type
    uint32_t capsIndex;   // value capability: 0 flash data, 1 short commands, 2 I2C and information
    uint32_t code;
    uint32_t lengthByte;  // used by output rows with a code below 16
};

inline constexpr uint32_t kHidOutput = 1;
inline constexpr uint32_t kHidInput = 0;
// Codes below this one travel in byte 2 of an output report and in the
// high bits of an input read's declared length.
inline constexpr uint32_t kFramedCodeLimit = 16;
// A flash data report: the report id, three zero bytes, then the data.
inline constexpr std::size_t kFlashDataAt = 4;

// Rows of HidCommandSpecTable.
enum HidCommandRow : std::size_t {
    REPORT_MEM_WRITE = 0,
    REPORT_MEM_READ_REQUEST = 1,
    REPORT_MEM_READ_ANSWER = 2,
    REPORT_FLASH_ACCESS_MODE = 3,
    REPORT_FLASH_GET_ID = 4,
    REPORT_FLASH_SET_LEN = 5,
    REPORT_FLASH_WRITE = 6,
    BURST_FLASH_WRITE = 6,
    REPORT_FLASH_READ = 7,
    BURST_FLASH_READ = 7,
    REPORT_IIC_WRITE_OUTPUT = 8,
    REPORT_IIC_WRITE_INPUT = 9,
    REPORT_IIC_READ_OUTPUT = 10,
    REPORT_IIC_READ_INPUT = 11,
    REPORT_GPIO_SET = 12,
    REPORT_GPIO_WRITE = 13,
    REPORT_GPIO_READ_OUTPUT = 14,
    REPORT_GPIO_READ_INPUT = 15,
    REPORT_HDMI_INFO = 16,
    REPORT_UNNAMED_INFO = 17,  // unused; keeps REPORT_USB_INFO at its row
    REPORT_USB_INFO = 18,
};

extern const std::array<HidCommandSpec, 19> HidCommandSpecTable;

// Operations of flashAccess.
inline constexpr uint32_t AP_FLASH_WRITE = 16;
inline constexpr uint32_t AP_FLASH_READ = 17;
inline constexpr uint32_t AP_FLASH_BURST_LATER = 19;

// Operations of gpioAccess; any other number reads the pin.
inline constexpr uint32_t AP_GPIO_SET = 4;
inline constexpr uint32_t AP_GPIO_WRITE = 5;

// Modes of AccessIicData.
inline constexpr uint32_t kIicModeWrite = 2;
inline constexpr uint32_t kIicModeRead = 3;

// Modes of memoryWordAccess.
inline constexpr uint32_t kMemoryWordWrite = 0;
inline constexpr uint32_t kMemoryWordRead = 1;

// The bridge's flag word: the HDCP flag and the light access marks are
// written to it.
inline constexpr uint32_t kBridgeFlagWordAddress = 0x3FF0000;

} // namespace VideoConsoleCore

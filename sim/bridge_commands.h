#pragma once
// The command codes the card's USB bridge understands, as the card sees
// them: in byte 2 of a short-command or I2C output report, and in bits 8 and
// up of the declared length of an input read.
#include <cstdint>

namespace telvoran::sim::bridge {

inline constexpr uint8_t kMemoryWrite = 0x00;
inline constexpr uint8_t kMemoryReadRequest = 0x01;
inline constexpr uint8_t kMemoryReadAnswer = 0x02;
inline constexpr uint8_t kFlashAccessMode = 0x03;
inline constexpr uint8_t kFlashGetId = 0x04;
inline constexpr uint8_t kFlashSetLength = 0x05;
inline constexpr uint8_t kIicWrite = 0x06;
inline constexpr uint8_t kIicRead = 0x07;
inline constexpr uint8_t kGpioSet = 0x08;
inline constexpr uint8_t kGpioWrite = 0x09;
inline constexpr uint8_t kGpioRead = 0x0A;
inline constexpr uint8_t kHdmiInfo = 0x0B;
inline constexpr uint8_t kUnnamedInfo = 0x0C;
inline constexpr uint8_t kUsbInfo = 0x0D;
// Flash data reports carry no code; these name them for faults and traces.
inline constexpr uint8_t kFlashWrite = 0x10;
inline constexpr uint8_t kFlashRead = 0x11;

} // namespace telvoran::sim::bridge

#pragma once
// The firmware image loaded last, shared by file selection and the update
// engines. One loader at a time: file selection is refused while an update
// runs, and an update thread owns the image until it closes the file slot.
#include <cstdint>
#include <vector>

namespace VideoConsoleCore {

// m_hFwFile while no firmware file is open.
inline constexpr int kNoFirmwareFile = -1;

// The loaded image followed by one zero byte; empty when none is loaded.
extern std::vector<uint8_t> g_FileString;
// The length of the image the last load read. The bridge flash engine also
// keeps transfer lengths here.
extern uint32_t g_dwRead;

// Error codes as the slot reports them: 0x80070000 with the low 16 bits of
// the system error.
int32_t hresultFromError(int error);

} // namespace VideoConsoleCore

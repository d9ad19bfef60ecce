#pragma once
// The boot loader's configuration byte: byte 0 of its 4 KiB sector.
#include <cstdint>

namespace VideoConsoleCore {

class VideoConsoleCoreImp;

// Reads the sector twice, sets its byte 0 to `value`, writes the sector
// whole and reads it back whole. False, with the failed step's console
// text, when a step failed or the sector reads back otherwise; nothing is
// written when the first reads failed or differ, and after a failed or
// mismatching write the sector is restored to what was read before.
// `logReadFailure` also puts a failed first read in the file log.
bool writeBootConfigByte(VideoConsoleCoreImp& core, uint8_t value, bool logReadFailure);

} // namespace VideoConsoleCore

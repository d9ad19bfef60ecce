#pragma once
// The microcontroller's save engine on register 0xBC: a save command, then
// status reads until its busy bit clears. Used by the audio/HDCP save and
// the LED parameter save, which differ in their busy bit, their number of
// status reads and their texts.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace VideoConsoleCore {

class VideoConsoleCoreImp;

inline constexpr uint8_t kSaveRegister = 0xBC;

struct SaveWait {
    uint8_t busyBit = 0;
    int statusReads = 0;
};

enum class SaveOutcome { Finished, ReadFailed, StillBusy };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::ReadFailed;
    uint8_t status = 0;  // the status once the save finished
};

// Sends `command` (the register number first), sleeps 100 ms and reads the
// status until `wait.busyBit` clears, sleeping 100 ms after each busy read.
// Nothing when the command itself failed. Holds the device lock throughout.
std::optional<SaveResult> runParameterSave(VideoConsoleCoreImp& core, std::span<uint8_t> command, SaveWait wait);

// "Save <subject> Complete!" for status 0, else the error text of the status.
std::string saveStatusText(std::string_view subject, uint8_t status);

} // namespace VideoConsoleCore

// The LED parameter table kept by the microcontroller: read whole, saved,
// reset to the built-in table or cleared.
#include "controls/led_parameters.h"

#include <algorithm>
#include <array>

#include "controls/parameter_save.h"
#include "core/records_after_call.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

// The parameter block as the card gives it: the status byte, four unused
// bytes, then the 80-byte table.
constexpr size_t kBlockHeader = 5;
constexpr size_t kBlockLength = kBlockHeader + kLedTableBytes;

constexpr uint8_t kSaveLedParameters = 2;
constexpr SaveWait kLedSaveWait{0x02, 10};
constexpr uint8_t kLightUpdateFlagRegister = 0xB0;

using LightInfoCallback = bool (*)(void*);

} // namespace

std::array<uint8_t, kLedTableBytes> ledTableBytes(const LedParameterTable& table) {
    std::array<uint8_t, kLedTableBytes> bytes{};
    for (size_t slot = 0; slot < kLedSlotCount; ++slot) {
        const LedParameterEntry& entry = table[slot];
        const size_t at = slot * sizeof(LedParameterEntry);
        bytes[at] = entry.effect;
        std::copy_n(entry.colors, 3, bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
        bytes[at + 4] = entry.extra;
    }
    return bytes;
}

LedParameterTable ledTableFromBytes(std::span<const uint8_t, kLedTableBytes> bytes) {
    LedParameterTable table{};
    for (size_t slot = 0; slot < kLedSlotCount; ++slot) {
        const auto entry = bytes.subspan(slot * sizeof(LedParameterEntry), sizeof(LedParameterEntry));
        table[slot] = {entry[0], {entry[1], entry[2], entry[3]}, entry[4]};
    }
    return table;
}

std::vector<LightRecord> VideoConsoleCoreImp::Read_Led_Parameters() {
    if (controlsBlockedByUpdate()) {
        return {};
    }
    // The whole block, so that the last two slots come back as they are
    // and a later save does not write zeros over them.
    std::array<uint8_t, kBlockLength> block{};
    if (!mcuReadBytes(kSaveRegister, block)) {
        debugOut(kIicAccessFail);
        return {};
    }
    const LedParameterTable table =
        ledTableFromBytes(std::span(block).subspan<kBlockHeader, kLedTableBytes>());
    std::vector<LightRecord> records;
    records.reserve(kLedSlotCount);
    for (size_t slot = 0; slot < kLedSlotCount; ++slot) {
        LightRecord record = lightRecordFromEntry(slot, table[slot]);
        telvoran::RecordsAfterCall::deliverAfterCall([this, record] {
            if (const auto callback = reinterpret_cast<LightInfoCallback>(m_cbLightInfo.load())) {
                // The caller's copy: what it does to it stays out of the table.
                LightRecord handed = record;
                try {
                    callback(&handed);
                } catch (...) {
                    // The caller's failure is not the read's.
                }
            }
        });
        records.push_back(record);
    }
    return records;
}

void VideoConsoleCoreImp::Save_Led_Parameters(const LedParameterTable& table) {
    if (controlsBlockedByUpdate()) {
        return;
    }
    std::array<uint8_t, 1 + kBlockLength> command{kSaveRegister, kSaveLedParameters};
    const auto bytes = ledTableBytes(table);
    std::copy(bytes.begin(), bytes.end(), command.begin() + 1 + kBlockHeader);
    const auto result = runParameterSave(*this, command, kLedSaveWait);
    if (!result || result->outcome == SaveOutcome::ReadFailed) {
        debugOut(kIicAccessFail);
        return;
    }
    if (result->outcome == SaveOutcome::Finished) {
        debugOut(saveStatusText("Led Parameters", result->status));
    }
}

void VideoConsoleCoreImp::Reset_Led_Parameters() { Save_Led_Parameters(kDefaultLedParameterTable); }

void VideoConsoleCoreImp::Clear_Led_Parameters() { Save_Led_Parameters(LedParameterTable{}); }

bool VideoConsoleCoreImp::Led_Update_Flag(uint8_t mode, uint8_t* value) {
    if (value == nullptr || controlsBlockedByUpdate()) {
        return false;
    }
    if (mode == 0) {
        return mcuRegWrite(kLightUpdateFlagRegister, *value);
    }
    return mcuRegRead(kLightUpdateFlagRegister, value);
}

} // namespace VideoConsoleCore

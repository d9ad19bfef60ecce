// The flash window's faults and log as a test sees them.
#include "sim/sim_card.h"

namespace telvoran::sim {

void useFlashChip(SimCardConfig& config, const FlashChipModel& chip) {
    config.flashSize = chip.size;
    config.flashSectorSize = chip.sectorSize;
    config.answers.flashId = {static_cast<uint8_t>(chip.index), static_cast<uint8_t>(chip.index >> 8)};
}

std::vector<FlashWindowRecord> SimCard::flashWindowLog() const {
    std::lock_guard lock(m_mutex);
    return m_flash.windowLog();
}

void SimCard::clearFlashWindowLog() {
    std::lock_guard lock(m_mutex);
    m_flash.clearWindowLog();
}

size_t SimCard::flashPagesHeld() const {
    std::lock_guard lock(m_mutex);
    return m_flash.chip().pagesHeld();
}

void SimCard::setFlashFaults(const FlashFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_flash.setFaults(faults);
}

} // namespace telvoran::sim

#pragma once
// The simulated cards plugged into this process, and the "sim" HID backend
// that shows them to the library. One process-wide registry that is never
// destroyed, because the library's own threads may still reach it while the
// process exits.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid_bus.h"
#include "sim/sim_card.h"

namespace telvoran::sim {

class SimBus final : public platform::HidBackend {
public:
    static SimBus& instance();

    // Plugs in a new card; null when the config is not valid. The card shows
    // one HID interface per top-level collection of its report descriptor.
    std::shared_ptr<SimCard> attach(SimCardConfig config);
    // Unplugs a card: it leaves the bus and open handles to it fail.
    void detach(const std::shared_ptr<SimCard>& card);
    void detachAll();
    // The cards on the bus, in the order they were plugged in.
    std::vector<std::shared_ptr<SimCard>> cards() const;
    // True once any card was plugged in or the environment named models:
    // the library then looks at the simulated bus only.
    bool inUse() const;

    // Plugs in the cards that TELVORAN_SIMULATED_CARDS names, once per
    // process; later calls do nothing. The value is a comma-separated list of
    // models, each optionally with its microcontroller version
    // ("TARN@0e.07.80.0202,PELL"); an entry that does not read is reported
    // on the debug output and plugs in nothing.
    void attachModelsFromEnvironment();

    std::vector<std::string> interfacePaths() override;
    std::unique_ptr<platform::HidDevice> open(const std::string& path) override;

private:
    SimBus() = default;

    struct Slot {
        std::string path;
        std::shared_ptr<SimCard> card;
    };

    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    uint64_t m_nextSlot = 1;
    bool m_inUse = false;
    std::once_flag m_environmentOnce;
};

} // namespace telvoran::sim

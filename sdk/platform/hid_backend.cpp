// Chooses where the library looks for HID devices.
#include "platform/hid_bus.h"
#include "sim/sim_bus.h"

namespace telvoran::platform {

namespace {

// Stands in until a backend for real devices exists: no interfaces.
class NoHidBackend final : public HidBackend {
public:
    std::vector<std::string> interfacePaths() override { return {}; }
    std::unique_ptr<HidDevice> open(const std::string&) override { return nullptr; }
};

} // namespace

HidBackend& hidBackend() {
    auto& simulated = sim::SimBus::instance();
    simulated.attachModelsFromEnvironment();
    if (simulated.inUse()) {
        return simulated;
    }
    static NoHidBackend* const none = new NoHidBackend;
    return *none;
}

} // namespace telvoran::platform

#include "sim/sim_models.h"

#include <fmt/format.h>

namespace telvoran::sim {

namespace {

struct Model {
    std::string_view name;
    uint16_t productId;
};

constexpr Model kModels[] = {{"TARN", 0x2700}, {"PELL", 0x2701}};
constexpr uint16_t kModelVendorId = 0xABCD;

} // namespace

std::optional<SimCardConfig> modelConfig(std::string_view name, unsigned ordinal) {
    for (const Model& model : kModels) {
        if (model.name != name) {
            continue;
        }
        SimCardConfig config;
        config.identity.vendorId = kModelVendorId;
        config.identity.productId = model.productId;
        config.identity.serial = fmt::format("{}{:05}", model.name, ordinal);
        config.identity.description = fmt::format("{} HDMI capture card", model.name);
        config.identity.portSpeed = UsbPortSpeed::Super;
        // A run lasts as long as a real one; keeping every report would grow
        // without end.
        config.tracing = false;
        return config;
    }
    return std::nullopt;
}

} // namespace telvoran::sim

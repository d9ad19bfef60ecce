#include "sim/sim_models.h"

#include <fmt/format.h>

namespace telvoran::sim {

namespace {

struct Model {
    std::string_view name;
    uint16_t productId;
    McuFirmwareVersion shipped;
};

const Model kModels[] = {
    {"TARN", 0x2700, {0x0E, 0x07, {0x80, 0x02, 0x02, 0xFF}}},
    {"PELL", 0x2701, {0x0D, 0x04, {0x80, 0x00, 0x02, 0xFF}}},
};
constexpr uint16_t kModelVendorId = 0xABCD;

} // namespace

std::optional<McuFirmwareVersion> shippedMcuFirmware(std::string_view name) {
    for (const Model& model : kModels) {
        if (model.name == name) {
            return model.shipped;
        }
    }
    return std::nullopt;
}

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
        MicrocontrollerConfig microcontroller;
        microcontroller.firmware = model.shipped;
        microcontroller.firmware.version = static_cast<uint8_t>(model.shipped.version - 1);
        microcontroller.recording = false;
        config.microcontroller = microcontroller;
        // A run lasts as long as a real one; keeping every report would grow
        // without end.
        config.tracing = false;
        return config;
    }
    return std::nullopt;
}

} // namespace telvoran::sim

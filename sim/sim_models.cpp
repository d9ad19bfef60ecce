/*
 * Turns model names into simulated card configurations and reads the microcontroller version that
 * may follow a name. One table of models drives every lookup. shippedMcuFirmware returns a model's
 * shipped firmware, and modelConfig builds a card that runs one version below it. namedCardConfig
 * splits an entry at '@', builds that model's card, then replaces its firmware with the parsed
 * version.
 */
#include "sim/sim_models.h"

#include <fmt/format.h>

namespace telvoran::sim {

namespace {

struct Model {
    std::string_view name;
    uint16_t productId;
    McuFirmwareVersion shipped;
};

// Names are matched exactly and with case, and the first matching entry is the one used.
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
        // The ordinal is padded to five digits, so TARN with ordinal 3 gives TARN00003; a larger
        // ordinal just gives more digits.
        config.identity.serial = fmt::format("{}{:05}", model.name, ordinal);
        config.identity.description = fmt::format("{} HDMI capture card", model.name);
        config.identity.portSpeed = UsbPortSpeed::Super;
        MicrocontrollerConfig microcontroller;
        microcontroller.firmware = model.shipped;
        // Only the version field is lowered, so the updater sees an older image. The codec and
        // build bytes stay as shipped, and namedCardConfig later reads its default last byte from
        // them.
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

namespace {

std::optional<uint8_t> hexByte(std::string_view digits) {
    uint8_t value = 0;
    for (const char digit : digits) {
        // Each digit moves the earlier ones up four bits, so "0e" gives 0 and then 0x0E. Callers
        // pass only two-digit pieces, so no digit is shifted out of the byte.
        value = static_cast<uint8_t>(value << 4);
        if (digit >= '0' && digit <= '9') {
            value = static_cast<uint8_t>(value | (digit - '0'));
        } else if (digit >= 'a' && digit <= 'f') {
            value = static_cast<uint8_t>(value | (digit - 'a' + 10));
        } else if (digit >= 'A' && digit <= 'F') {
            value = static_cast<uint8_t>(value | (digit - 'A' + 10));
        } else {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

std::optional<McuFirmwareVersion> parseMcuFirmwareVersion(std::string_view text, uint8_t lastByte) {
    // tt.vv.cc.bbbb[xx]: the dots stand after the first, second and third byte.
    if ((text.size() != 13 && text.size() != 15) || text[2] != '.' || text[5] != '.' || text[8] != '.') {
        return std::nullopt;
    }
    // Only a 15-character text carries its own last byte, at 13 and 14. For "0e.07.80.0202" the
    // pieces are 0e, 07, 80, then 02 from 9 and 02 from 11, and the last byte is lastByte.
    const std::string_view full = text.size() == 15 ? text.substr(13, 2) : std::string_view{};
    const std::optional<uint8_t> bytes[] = {hexByte(text.substr(0, 2)),  hexByte(text.substr(3, 2)),
                                            hexByte(text.substr(6, 2)),  hexByte(text.substr(9, 2)),
                                            hexByte(text.substr(11, 2)), full.empty() ? lastByte : hexByte(full)};
    // A single bad hex pair fails the whole parse, so no part of a version is ever returned.
    for (const auto& byte : bytes) {
        if (!byte) {
            return std::nullopt;
        }
    }
    return McuFirmwareVersion{*bytes[0], *bytes[1], {*bytes[2], *bytes[3], *bytes[4], *bytes[5]}};
}

std::optional<SimCardConfig> namedCardConfig(std::string_view entry, unsigned ordinal, std::string& error) {
    const auto at = entry.find('@');
    // Without '@', substr with npos takes the whole entry as the name, and the card keeps its
    // one-below version.
    const std::string_view name = entry.substr(0, at);
    auto config = modelConfig(name, ordinal);
    if (!config) {
        error = fmt::format("Unknown simulated card model: {}", name);
        return std::nullopt;
    }
    if (at == std::string_view::npos) {
        return config;
    }
    const std::string_view versionText = entry.substr(at + 1);
    // The default last byte is the model's own shipped one, since modelConfig copied the codec and
    // build bytes unchanged.
    const auto version = parseMcuFirmwareVersion(versionText, config->microcontroller->firmware.codecAndBuild[3]);
    if (!version) {
        error = fmt::format("Simulated card {}: \"{}\" is not a microcontroller version such as 0e.07.80.0202",
                            name, versionText);
        return std::nullopt;
    }
    config->microcontroller->firmware = *version;
    return config;
}

} // namespace telvoran::sim

// The cards TELVORAN_SIMULATED_CARDS can name, each entry read on its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/sim_models.h"

namespace {

using telvoran::sim::McuFirmwareVersion;
using telvoran::sim::namedCardConfig;

struct EntryCase {
    const char* entry;
    std::optional<McuFirmwareVersion> version;  // nothing: refused
    const char* error;
};

TEST(SimulatedCardEntry, AModelWithOrWithoutItsMicrocontrollerVersion) {
    const McuFirmwareVersion tarnShipped{0x0E, 0x07, {0x80, 0x02, 0x02, 0xFF}};
    const EntryCase cases[] = {
        // One version below the shipped image unless the entry says otherwise.
        {"TARN", McuFirmwareVersion{0x0E, 0x06, {0x80, 0x02, 0x02, 0xFF}}, ""},
        {"PELL", McuFirmwareVersion{0x0D, 0x03, {0x80, 0x00, 0x02, 0xFF}}, ""},
        {"TARN@0e.07.80.0202", tarnShipped, ""},
        {"TARN@0E.07.80.0202FF", tarnShipped, ""},
        {"PELL@0d.05.81.123401", McuFirmwareVersion{0x0D, 0x05, {0x81, 0x12, 0x34, 0x01}}, ""},
        {"TARN@", std::nullopt, "Simulated card TARN: \"\" is not a microcontroller version such as 0e.07.80.0202"},
        {"TARN@0e.07.80.020", std::nullopt, "is not a microcontroller version"},
        {"TARN@0e.07.80.0202f", std::nullopt, "is not a microcontroller version"},
        {"TARN@0e.07.80.0202ff00", std::nullopt, "is not a microcontroller version"},
        {"TARN@0e-07.80.0202", std::nullopt, "is not a microcontroller version"},
        {"TARN@0g.07.80.0202", std::nullopt, "is not a microcontroller version"},
        {"TARN@+e.07.80.0202", std::nullopt, "is not a microcontroller version"},
        {"TARN@0e.07.80.02 2", std::nullopt, "is not a microcontroller version"},
        {"tarn", std::nullopt, "Unknown simulated card model: tarn"},
        {"NOPE@0e.07.80.0202", std::nullopt, "Unknown simulated card model: NOPE"},
    };
    for (const EntryCase& row : cases) {
        SCOPED_TRACE(row.entry);
        std::string error;
        const auto config = namedCardConfig(row.entry, 1, error);
        ASSERT_EQ(config.has_value(), row.version.has_value());
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        if (config) {
            EXPECT_EQ(config->microcontroller->firmware, *row.version);
            EXPECT_TRUE(error.empty());
        }
    }
}

} // namespace

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <stdlib.h>

#include "lib/sdk_functions.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "support/temp_folder.h"
#include "ui/worker_setup.h"

namespace quistrel::ui::testing {

// The updater's folder as it ships (settings and both firmware images), made
// the current folder, with simulated cards on the bus and a virtual clock so
// that an update's waits take no time. Cards are unplugged at the end.
class ShippedProgramFolder {
public:
    ShippedProgramFolder() {
        use_virtual_clock_for_this_process();
        // The shipped settings send the library's log to the user's data
        // folder: this one, not the home of whoever runs the tests.
        ::setenv("APPDATA", folder.path().c_str(), 1);
        for (const char* name : {"setting.cfg", "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin",
                                 "QuenmarPELL_MM32_APP_v0D.04.80.0002_20211110.bin", "firmware_images.txt"}) {
            std::filesystem::copy_file(std::filesystem::path(TELVORAN_SHIPPED_DIR) / name, folder.path() / name);
        }
    }
    ~ShippedProgramFolder() { telvoran::sim::SimBus::instance().detachAll(); }
    ShippedProgramFolder(const ShippedProgramFolder&) = delete;
    ShippedProgramFolder& operator=(const ShippedProgramFolder&) = delete;

    // A TARN card whose microcontroller runs 0e.<version>.80.0202.
    static std::shared_ptr<telvoran::sim::SimCard> attach_tarn(std::string serial, uint8_t version) {
        telvoran::sim::SimCardConfig config;
        config.identity.productId = 0x2700;
        config.identity.serial = std::move(serial);
        config.microcontroller->firmware.version = version;
        return telvoran::sim::SimBus::instance().attach(config);
    }

    // Started from its own folder, as the shipped program is.
    WorkerSetup setup() const { return {folder.path(), folder.path(), &capture_card::linked_sdk_functions()}; }
    const std::filesystem::path& path() const { return folder.path(); }

private:
    // The library's result lights keep running on its clock after an update
    // has been answered, past the end of the test: the clock is never taken
    // away or destroyed.
    static void use_virtual_clock_for_this_process() {
        static auto* const clock = new telvoran::platform::VirtualClock;
        static auto* const installed = new telvoran::platform::ScopedClock(*clock);
        (void)installed;
    }

    telvoran::testing::TempFolder folder;
    telvoran::testing::CurrentFolder in_folder{folder.path()};
};

}  // namespace quistrel::ui::testing

#pragma once
// A selected simulated card whose microcontroller address (0x1A) records
// every write, for the update lights: the core object is set up as after a
// selection of a card with a GPIO LED (device type 14).
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_i2c_device.h"
#include "support/sim_card_fixture.h"

namespace telvoran::testing {

// The `info` texts the device-state callback was given.
class DeviceStateInfos {
public:
    static bool record(DeviceStateInfo* info) {
        std::lock_guard guard(mutex());
        texts().emplace_back(info->info != nullptr ? info->info : "(null)");
        return true;
    }
    static std::vector<std::string> take() {
        std::lock_guard guard(mutex());
        return std::exchange(texts(), {});
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
};

class LightCardTest : public SimCardTest {
protected:
    void SetUp() override {
        card = attachAndSelect();
        ASSERT_NE(card, nullptr);
        card->attachI2cDevice(0x1A, mcu);
        core.m_initialized = 1;
        core.m_deviceSelected = 1;
        core.m_deviceType = 14;
        core.Open_CB_Device_StateInfo(&DeviceStateInfos::record);
        DeviceStateInfos::take();
    }

    // The bytes of each write the microcontroller address was given.
    std::vector<std::vector<uint8_t>> writtenBytes() const {
        std::vector<std::vector<uint8_t>> bytes;
        for (const auto& write : mcu->writes()) {
            bytes.push_back(write.bytes);
        }
        return bytes;
    }

    std::shared_ptr<sim::SimCard> card;
    std::shared_ptr<RecordingI2cDevice> mcu = std::make_shared<RecordingI2cDevice>();
};

} // namespace telvoran::testing

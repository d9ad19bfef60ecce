#include "sim/sim_hid_device.h"

#include "platform/clock.h"

namespace telvoran::sim {

SimHidDevice::SimHidDevice(std::shared_ptr<SimCard> card, size_t collection)
    : m_card(std::move(card)), m_collection(collection) {}

platform::HidAttributes SimHidDevice::attributes() {
    const CardIdentity& identity = m_card->identity();
    return {identity.vendorId, identity.productId, identity.versionNumber};
}

std::optional<std::u16string> SimHidDevice::serialNumber() {
    if (!m_card->present()) {
        return std::nullopt;
    }
    const std::string& serial = m_card->identity().serial;
    // Serials are ASCII; a string descriptor holds them as UTF-16.
    return std::u16string(serial.begin(), serial.end());
}

std::vector<uint8_t> SimHidDevice::reportDescriptor() { return m_card->reportDescriptor(); }

bool SimHidDevice::settle(SimCard::Outcome outcome) {
    if (outcome == SimCard::Outcome::NoAnswer) {
        platform::clock().sleepFor(platform::kHidExchangeTimeout);
        return false;
    }
    return outcome == SimCard::Outcome::Done;
}

bool SimHidDevice::setOutputReport(std::span<const uint8_t> report) {
    return settle(m_card->takeOutputReport(report));
}

bool SimHidDevice::getInputReport(std::span<uint8_t> buffer, uint32_t declaredLength) {
    return settle(m_card->giveInputReport(buffer, declaredLength));
}

} // namespace telvoran::sim

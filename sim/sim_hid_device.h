#pragma once
// An open handle on a simulated card, as the HID backend hands it out.
#include <memory>

#include "platform/hid_bus.h"
#include "sim/sim_card.h"

namespace telvoran::sim {

class SimHidDevice final : public platform::HidDevice {
public:
    // `collection`: the top-level collection of the card's descriptor that
    // this handle is.
    SimHidDevice(std::shared_ptr<SimCard> card, size_t collection);

    platform::HidAttributes attributes() override;
    std::optional<std::u16string> serialNumber() override;
    std::vector<uint8_t> reportDescriptor() override;
    size_t topLevelCollection() override { return m_collection; }
    bool setOutputReport(std::span<const uint8_t> report) override;
    bool getInputReport(std::span<uint8_t> buffer, uint32_t declaredLength) override;

private:
    // A card that does not answer holds the host until the exchange times
    // out.
    static bool settle(SimCard::Outcome outcome);

    std::shared_ptr<SimCard> m_card;
    size_t m_collection;
};

} // namespace telvoran::sim

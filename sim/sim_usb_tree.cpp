/*
 * Shows the simulated cards on SimBus through the platform's two USB views: a flat list of present
 * devices and a tree of root-hub ports. Both views walk the same cards and skip those not present.
 * Both build a card's driver key from its address, so a listed device and its port carry the same
 * key while the card lives. A process-wide flag makes the listing fail on demand.
 */
#include "sim/sim_usb_tree.h"

#include <atomic>
#include <fmt/format.h>

#include "sim/sim_bus.h"

namespace telvoran::sim {

namespace {

// It is atomic, so the flag can be set on one thread while another lists.
std::atomic<bool> g_listingFails{false};

std::string instanceIdOf(const CardIdentity& identity) {
    return fmt::format("USB\\VID_{:04X}&PID_{:04X}\\{}", identity.vendorId, identity.productId, identity.serial);
}

std::string driverKeyOf(const SimCard& card) {
    // Unique per card while it is plugged in, like a driver instance.
    return fmt::format("{{36fc9e60-c465-11cf-8056-444553540000}}\\{:016x}", reinterpret_cast<uintptr_t>(&card));
}

platform::UsbPortNode portOf(const SimCard& card) {
    const CardIdentity& identity = card.identity();
    platform::UsbPortNode port;
    port.connected = true;
    port.connectionSpeed = static_cast<uint8_t>(identity.portSpeed);
    port.supportsUsb3 = identity.onUsb3Port;
    port.supportsUsb2 = true;
    port.driverKey = driverKeyOf(card);
    return port;
}

platform::UsbPortNode hubPortWith(platform::UsbPortNode child) {
    platform::UsbPortNode hub;
    hub.connected = true;
    hub.connectionSpeed = platform::kUsbHighSpeed;
    hub.supportsUsb2 = true;
    hub.supportsUsb3 = false;
    hub.isHub = true;
    // Port 1 stays empty, so the card is found on the hub's second port.
    hub.ports.push_back(platform::UsbPortNode{});  // port 1: nothing plugged in
    hub.ports.push_back(std::move(child));
    return hub;
}

} // namespace

bool SimUsbTree::inUse() const {
    // The models the environment names are plugged in by whichever
    // enumeration runs first.
    SimBus::instance().attachModelsFromEnvironment();
    return SimBus::instance().inUse();
}

void SimUsbTree::setListingFails(bool fails) { g_listingFails.store(fails); }

std::optional<std::vector<platform::UsbPresentDevice>> SimUsbTree::presentDevices() {
    // A failed listing returns nothing, which differs from an empty list when no card is present.
    if (g_listingFails.load()) {
        return std::nullopt;
    }
    std::vector<platform::UsbPresentDevice> devices;
    for (const auto& card : SimBus::instance().cards()) {
        if (!card->present()) {
            continue;
        }
        const CardIdentity& identity = card->identity();
        // This entry carries the same driver key as the card's port in rootHubs, which ties the
        // two views together.
        devices.push_back({instanceIdOf(identity), identity.description, driverKeyOf(*card)});
        // A composite card also lists its interfaces; the scan must skip them.
        devices.push_back({fmt::format("USB\\VID_{:04X}&PID_{:04X}&MI_00\\7&1a2b3c4d&0&0000", identity.vendorId,
                                       identity.productId),
                           identity.description, std::nullopt});
    }
    return devices;
}

std::vector<platform::UsbRootHubNode> SimUsbTree::rootHubs() {
    platform::UsbRootHubNode root;
    for (const auto& card : SimBus::instance().cards()) {
        if (!card->present()) {
            continue;
        }
        platform::UsbPortNode port = portOf(*card);
        // Each present card gets its own root port in bus order. A card behind a hub appears as a
        // hub port, with the card one level down.
        root.ports.push_back(card->identity().behindHub ? hubPortWith(std::move(port)) : std::move(port));
    }
    // There is always exactly one root hub, even with no card present, when its port list is
    // empty.
    return {root};
}

} // namespace telvoran::sim

#include "sim/sim_bus.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/debug_output.h"
#include "platform/hid_collection_path.h"
#include "sim/sim_hid_device.h"
#include "sim/sim_models.h"

namespace telvoran::sim {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

SimBus& SimBus::instance() {
    static SimBus* const bus = new SimBus;
    return *bus;
}

std::shared_ptr<SimCard> SimBus::attach(SimCardConfig config) {
    if (!SimCard::isValidConfig(config)) {
        return nullptr;
    }
    auto card = std::make_shared<SimCard>(std::move(config));
    card->setAttached(true);
    std::lock_guard lock(m_mutex);
    m_slots.push_back(Slot{fmt::format("sim:card/{}", m_nextSlot++), card});
    m_inUse = true;
    return card;
}

void SimBus::detach(const std::shared_ptr<SimCard>& card) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_slots, [&](const Slot& slot) {
        if (slot.card != card) {
            return false;
        }
        slot.card->setAttached(false);
        return true;
    });
}

void SimBus::detachAll() {
    std::lock_guard lock(m_mutex);
    for (const Slot& slot : m_slots) {
        slot.card->setAttached(false);
    }
    m_slots.clear();
}

std::vector<std::shared_ptr<SimCard>> SimBus::cards() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<SimCard>> result;
    for (const Slot& slot : m_slots) {
        if (slot.card->present()) {
            result.push_back(slot.card);
        }
    }
    return result;
}

bool SimBus::inUse() const {
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

void SimBus::attachModelsFromEnvironment() {
    std::call_once(m_environmentOnce, [this] {
        const char* value = std::getenv("TELVORAN_SIMULATED_CARDS");
        if (value == nullptr || trimmed(value).empty()) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_inUse = true;
        }
        std::string_view names(value);
        unsigned ordinal = 1;
        while (!names.empty()) {
            const auto comma = names.find(',');
            const std::string_view name = trimmed(names.substr(0, comma));
            names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
            if (name.empty()) {
                continue;
            }
            std::string error;
            if (auto config = namedCardConfig(name, ordinal, error)) {
                attach(std::move(*config));
                ++ordinal;
            } else {
                platform::writeDebugOutput(error + "\n");
            }
        }
    });
}

std::vector<std::string> SimBus::interfacePaths() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> paths;
    for (const Slot& slot : m_slots) {
        if (slot.card->present()) {
            const auto interfaces = platform::collectionInterfacePaths(slot.path, slot.card->reportDescriptor());
            paths.insert(paths.end(), interfaces.begin(), interfaces.end());
        }
    }
    return paths;
}

std::unique_ptr<platform::HidDevice> SimBus::open(const std::string& path) {
    const platform::HidCollectionAddress address = platform::collectionAddressOf(path);
    std::lock_guard lock(m_mutex);
    for (const Slot& slot : m_slots) {
        if (slot.path != address.nodePath || !slot.card->present()) {
            continue;
        }
        // Only the paths the card's interfaces are listed under open it.
        const auto interfaces = platform::collectionInterfacePaths(slot.path, slot.card->reportDescriptor());
        if (std::find(interfaces.begin(), interfaces.end(), path) == interfaces.end()) {
            return nullptr;
        }
        slot.card->hostOpened();
        return std::make_unique<SimHidDevice>(slot.card, address.collection);
    }
    return nullptr;
}

} // namespace telvoran::sim

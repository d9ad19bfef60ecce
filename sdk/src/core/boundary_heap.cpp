#include "core/boundary_heap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace telvoran {

namespace {
// Lists handed out and not yet released, with their entry counts.
struct ListRegistry {
    std::mutex mutex;
    std::unordered_map<DeviceListEntry*, uint16_t> counts;
};

ListRegistry& listRegistry() {
    // Never destroyed: a list may be released while the process ends.
    static auto* registry = new ListRegistry;
    return *registry;
}
} // namespace

char* newHeapText(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

char* newTextResult(std::string_view text) {
    char* copy = newHeapText(text);
    return copy != nullptr ? copy : newHeapText("");
}

DeviceListEntry* newDeviceList(uint16_t count) {
    if (count == 0) {
        return nullptr;
    }
    auto* list = static_cast<DeviceListEntry*>(std::calloc(count, sizeof(DeviceListEntry)));
    if (list == nullptr) {
        return nullptr;
    }
    ListRegistry& registry = listRegistry();
    std::lock_guard guard(registry.mutex);
    registry.counts[list] = count;
    return list;
}

bool releaseDeviceList(DeviceListEntry* list) {
    uint16_t count = 0;
    {
        ListRegistry& registry = listRegistry();
        std::lock_guard guard(registry.mutex);
        const auto found = registry.counts.find(list);
        if (found == registry.counts.end()) {
            return false;
        }
        count = found->second;
        registry.counts.erase(found);
    }
    for (uint16_t i = 0; i < count; ++i) {
        std::free(list[i].deviceName);
        std::free(list[i].serialNumber);
        std::free(list[i].productIdText);
        std::free(list[i].vendorIdText);
    }
    std::free(list);
    return true;
}

} // namespace telvoran

#pragma once

#include <cstdint>
#include <span>

#include <telvoran/telvoran.h>

namespace capture_card {

struct SdkFunctions;

// The device list of one scan. Owns it: hands it back to the SDK exactly
// once, when it goes out of scope, on every way out of the operation.
class DeviceList {
public:
    DeviceList(const SdkFunctions& sdk, DeviceListEntry* entries, std::uint16_t count)
        : sdk_(sdk), entries_(entries), count_(count) {}
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    std::span<DeviceListEntry> entries() const {
        return entries_ == nullptr ? std::span<DeviceListEntry>{} : std::span(entries_, count_);
    }

private:
    const SdkFunctions& sdk_;
    DeviceListEntry* entries_;
    std::uint16_t count_;
};

}  // namespace capture_card

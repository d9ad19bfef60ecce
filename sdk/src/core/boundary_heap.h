#pragma once
// What the library hands across its boundary lives on the C heap, so only
// the library's two free functions release it.
#include <cstdint>
#include <string_view>

#include "telvoran/telvoran.h"

namespace telvoran {

// A NUL-terminated heap copy of `text`; null only when memory runs out.
char* newHeapText(std::string_view text);

// The text result of an export: a heap copy of `text`, empty when even
// that cannot be had; null only when no memory is left at all.
char* newTextResult(std::string_view text);

// A zero-filled device list of `count` entries, recorded so that it can be
// released by that count later. Null when memory runs out or count is 0.
DeviceListEntry* newDeviceList(uint16_t count);

// Releases a list made by newDeviceList, its texts included, by the count it
// was made with. Returns false, touching nothing, for any other pointer.
bool releaseDeviceList(DeviceListEntry* list);

} // namespace telvoran

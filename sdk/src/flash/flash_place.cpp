#include "flash/flash_place.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

// Bounds the restores of one failed write: a card that keeps losing them is
// not helped by more.
constexpr int kMostRestores = 3;

// The offset of the first byte that differs; the length when none does.
size_t firstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

size_t bytesThatDiffer(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

} // namespace

PlaceRead readPlaceTwice(VideoConsoleCoreImp& core, const FlashPlace& place, std::span<uint8_t> bytes) {
    std::vector<uint8_t> again(bytes.size());
    if (!place.read(bytes) || !place.read(again)) {
        return PlaceRead::Failed;
    }
    const size_t at = firstDifference(bytes, again);
    if (at == bytes.size()) {
        return PlaceRead::Agreed;
    }
    core.emitBoth(fmt::format("{} reads differently twice (Byte[{}] 0x{:02x}, then 0x{:02x}); nothing is written.",
                              place.name, at, bytes[at], again[at]));
    return PlaceRead::Differ;
}

PlaceRead placeReadsBackAs(VideoConsoleCoreImp& core, const FlashPlace& place, std::span<const uint8_t> written) {
    std::vector<uint8_t> readBack(written.size());
    if (!place.read(readBack)) {
        return PlaceRead::Failed;
    }
    const size_t at = firstDifference(readBack, written);
    if (at == written.size()) {
        return PlaceRead::Agreed;
    }
    core.emitBoth(fmt::format("{} reads back otherwise than written (Byte[{}] 0x{:02x}, not 0x{:02x}).", place.name,
                              at, readBack[at], written[at]));
    return PlaceRead::Differ;
}

bool restorePlace(VideoConsoleCoreImp& core, const FlashPlace& place, std::span<const uint8_t> before) {
    std::vector<uint8_t> now(before.size());
    std::vector<uint8_t> restoring(before.begin(), before.end());
    bool read = false;
    for (int restores = 0;; ++restores) {
        // A place that cannot be read back may have changed: it is
        // restored as one that differs.
        read = place.read(now);
        if (read && std::equal(now.begin(), now.end(), before.begin())) {
            return true;
        }
        if (restores == kMostRestores) {
            break;
        }
        // Whether the write went through, the next read back tells.
        place.write(restoring);
    }
    if (read) {
        core.emitBoth(fmt::format("{} could not be restored: {} of its {} bytes differ from before the write.",
                                  place.name, bytesThatDiffer(now, before), before.size()));
    } else {
        core.emitBoth(fmt::format("{} could not be restored: it cannot be read back.", place.name));
    }
    return false;
}

} // namespace VideoConsoleCore

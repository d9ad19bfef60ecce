#pragma once
// A place of the bridge flash that a call reads, changes and writes back
// (the HDCP customer area, the boot loader's configuration sector, the
// descriptor sector and slot, the rest of a whole image's last sector), or
// a bridge memory word kept the same way (the HDCP flag word). The bytes
// written back come from a read, so that read must be right; and a failed
// write must not leave the place changed while the card still lets us undo
// it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace VideoConsoleCore {

class VideoConsoleCoreImp;

struct FlashPlace {
    // How the log names it: "Customer area 1", ...
    std::string name;
    // One read of the whole place into a buffer of its length.
    std::function<bool(std::span<uint8_t>)> read;
    // One write of the whole place that reports no progress; empty for a
    // place that only its own write changes (never restored on its own).
    std::function<bool(std::span<uint8_t>)> write;
};

enum class PlaceRead {
    Agreed,  // the bytes read are the bytes compared with
    Failed,  // a read failed
    Differ,
};

// Reads the place twice into `bytes` (the first read) and compares the two.
// A difference is logged (file and console) with the first byte that
// differs; a failed read is left to the caller's own text.
PlaceRead readPlaceTwice(VideoConsoleCoreImp& core, const FlashPlace& place, std::span<uint8_t> bytes);

// Reads the place back after a write and compares it with `written`; a
// difference is logged with the first byte that differs, a failed read is
// left to the caller.
PlaceRead placeReadsBackAs(VideoConsoleCoreImp& core, const FlashPlace& place, std::span<const uint8_t> written);

// After a failed write: reads the place back and writes `before` again only
// if it differs, then reads back again, at most 3 restores in all. True
// when the place holds `before`; otherwise logs how many bytes differ.
bool restorePlace(VideoConsoleCoreImp& core, const FlashPlace& place, std::span<const uint8_t> before);

} // namespace VideoConsoleCore

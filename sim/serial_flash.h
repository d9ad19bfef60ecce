#pragma once
// The serial NOR flash behind the card's USB bridge, and the window through
// which the bridge streams it: erased bytes read 0xFF and programming can
// only clear bits.
#include <cstdint>
#include <span>
#include <vector>

namespace telvoran::sim {

class SerialFlash {
public:
    explicit SerialFlash(uint32_t size);

    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }
    bool contains(uint32_t address, uint32_t length) const;

    // Bytes past the end of the chip read 0xFF, as an unconnected bus does.
    void read(uint32_t address, std::span<uint8_t> out) const;
    // False, changing nothing, for a range outside the chip.
    bool erase(uint32_t address, uint32_t length);
    bool program(uint32_t address, std::span<const uint8_t> data);
    // Sets bytes as they are, for setting up a test.
    bool load(uint32_t address, std::span<const uint8_t> data);

private:
    std::vector<uint8_t> m_bytes;
};

// The range the host opened with an access mode and a length. Data reports
// move through it from its start; `position` counts the bytes moved.
struct FlashWindow {
    bool modeSet = false;  // an access mode was given, a length may follow
    bool open = false;     // a length was given
    uint8_t mode = 0;      // passed on by the host; the card keeps it only
    uint32_t address = 0;
    uint32_t length = 0;
    uint32_t position = 0;
    bool erased = false;   // the first write erases the window's range

    uint32_t remaining() const { return open && position < length ? length - position : 0; }
};

} // namespace telvoran::sim

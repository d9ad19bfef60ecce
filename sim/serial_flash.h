#pragma once
// The serial NOR flash behind the card's USB bridge, and the window through
// which the bridge streams it: erased bytes read 0xFF and programming can
// only clear bits.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>

namespace telvoran::sim {

class SerialFlash {
public:
    explicit SerialFlash(uint32_t size);

    uint32_t size() const { return m_size; }
    bool contains(uint32_t address, uint32_t length) const;

    // Bytes past the end of the chip read 0xFF, as an unconnected bus does.
    void read(uint32_t address, std::span<uint8_t> out) const;
    // False, changing nothing, for a range outside the chip.
    bool erase(uint32_t address, uint32_t length);
    bool program(uint32_t address, std::span<const uint8_t> data);
    // Sets bytes as they are, for setting up a test.
    bool load(uint32_t address, std::span<const uint8_t> data);

private:
    // Only pages that were ever written are held; the rest read erased.
    static constexpr uint32_t kPageSize = 0x10000;
    using Page = std::array<uint8_t, kPageSize>;

    uint8_t byteAt(uint32_t address) const;
    uint8_t& writableByteAt(uint32_t address);

    uint32_t m_size;
    std::map<uint32_t, std::unique_ptr<Page>> m_pages;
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

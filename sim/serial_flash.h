#pragma once
// The serial NOR flash behind the card's USB bridge, and the window through
// which the bridge streams it: erased bytes read 0xFF, programming can only
// clear bits, and the bridge erases a whole sector the first time a write
// window's data enter it (4 KiB of it through the configuration mode).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace telvoran::sim {

class SerialFlash {
public:
    explicit SerialFlash(uint32_t size, uint32_t sectorSize = 0x10000);

    uint32_t size() const { return m_size; }
    uint32_t sectorSize() const { return m_sectorSize; }
    bool contains(uint32_t address, uint32_t length) const;

    // Bytes past the end of the chip read 0xFF, as an unconnected bus does.
    void read(uint32_t address, std::span<uint8_t> out) const;
    // False, changing nothing, for a range outside the chip.
    bool erase(uint32_t address, uint32_t length);
    bool program(uint32_t address, std::span<const uint8_t> data);
    // Sets bytes as they are, for setting up a test.
    bool load(uint32_t address, std::span<const uint8_t> data);
    // The 64 KiB pages held in memory: only those ever written.
    size_t pagesHeld() const { return m_pages.size(); }

private:
    static constexpr uint32_t kPageSize = 0x10000;
    using Page = std::array<uint8_t, kPageSize>;

    // Calls visit(page index, offset in the page, bytes before, bytes in
    // the page) for each page the range crosses.
    template <typename Visit>
    static void forEachPageSpan(uint32_t address, size_t length, Visit&& visit);
    Page& writablePage(uint32_t index);

    uint32_t m_size;
    uint32_t m_sectorSize;
    std::map<uint32_t, std::unique_ptr<Page>> m_pages;
};

// The chips the simulated bridge can carry, as the bridge reports them.
struct FlashChipModel {
    uint16_t index = 0;  // the row of the library's chip table the bridge reports
    uint32_t size = 0;
    uint32_t sectorSize = 0;
};
// 8 MiB of 64 KiB sectors (MX_25L6445E).
inline constexpr FlashChipModel kFlashChip64KiBSectors{25, 8u << 20, 0x10000};
// 16 MiB of 4 KiB sectors (GD_GD25Q128C).
inline constexpr FlashChipModel kFlashChip4KiBSectors{32, 16u << 20, 0x1000};

// The access mode of the boot loader's configuration sector: a write through
// it changes only the 4 KiB it addresses, whatever the chip's sector size.
inline constexpr uint8_t kConfigSectorMode = 2;
inline constexpr uint32_t kConfigSectorSize = 0x1000;

// The range the host opened with an access mode and a length. Data reports
// move through it from its start; `position` counts the bytes moved.
struct FlashWindow {
    bool modeSet = false;  // an access mode was given, a length may follow
    bool open = false;     // a length was given
    uint8_t mode = 0;      // passed on by the host; the card keeps it only
    uint32_t address = 0;
    uint32_t length = 0;
    uint32_t position = 0;
    // Sectors this window's writes have erased already.
    std::set<uint32_t> erasedSectors;

    uint32_t remaining() const { return open && position < length ? length - position : 0; }
};

// One window the host opened, in the order opened.
struct FlashWindowRecord {
    uint8_t mode = 0;
    uint32_t address = 0;
    uint32_t length = 0;

    bool operator==(const FlashWindowRecord&) const = default;
};

// The numbers of the windows or reports a fault hits: one (`= 3`) or
// several (`= {3, 19}`), each once.
class FaultNumbers {
public:
    FaultNumbers() = default;
    FaultNumbers(uint64_t number) : m_numbers{number} {}
    FaultNumbers(std::initializer_list<uint64_t> numbers) : m_numbers(numbers) {}

    // True the first time `count` is one of the numbers.
    bool hits(uint64_t count) { return m_numbers.erase(count) != 0; }

private:
    std::set<uint64_t> m_numbers;
};

// Faults of the flash window. Windows, write reports and read reports are
// each counted from 1 from the moment the faults are set.
struct FlashFaults {
    // Opening these windows fails (the length report is refused).
    FaultNumbers failWindowOpen;
    // These flash data write reports are refused; nothing of them is
    // programmed.
    FaultNumbers failWriteChunk;
    // These write reports are taken but their data are never programmed.
    FaultNumbers dropWriteChunk;
    // These flash data read reports are refused.
    FaultNumbers failReadChunk;
};

// The bridge's side of the flash window: what the access mode, length and
// flash data reports do to the chip. A refusal is the reason the exchange
// fails.
class BridgeFlash {
public:
    using Refusal = std::optional<std::string>;

    BridgeFlash(uint32_t size, uint32_t sectorSize) : m_chip(size, sectorSize) {}

    SerialFlash& chip() { return m_chip; }
    const SerialFlash& chip() const { return m_chip; }
    const FlashWindow& window() const { return m_window; }

    void setAccessMode(uint8_t mode, uint32_t address);
    Refusal openWindow(uint32_t length);
    // The data of one write report; bytes past the window are padding,
    // which a strict card wants zero.
    Refusal write(std::span<const uint8_t> data, bool strict);
    // Fills `answer` from the window's position on; the window moves by
    // `chunk` (what one write report carries).
    Refusal read(std::span<uint8_t> answer, uint32_t chunk, bool strict);

    void setFaults(const FlashFaults& faults);
    const std::vector<FlashWindowRecord>& windowLog() const { return m_windowLog; }
    void clearWindowLog() { m_windowLog.clear(); }

private:
    void eraseSectorsOnce(uint32_t address, uint32_t length);

    SerialFlash m_chip;
    FlashWindow m_window;
    std::vector<FlashWindowRecord> m_windowLog;
    FlashFaults m_faults;
    uint64_t m_windowsOpened = 0;
    uint64_t m_writeChunks = 0;
    uint64_t m_readChunks = 0;
};

} // namespace telvoran::sim

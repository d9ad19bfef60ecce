#include "sim/serial_flash.h"

#include <algorithm>

namespace {
bool allZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}
} // namespace

namespace telvoran::sim {

SerialFlash::SerialFlash(uint32_t size, uint32_t sectorSize)
    : m_size(size), m_sectorSize(sectorSize == 0 ? 1 : sectorSize) {}

bool SerialFlash::contains(uint32_t address, uint32_t length) const {
    return address <= m_size && length <= m_size - address;
}

template <typename Visit>
void SerialFlash::forEachPageSpan(uint32_t address, size_t length, Visit&& visit) {
    size_t done = 0;
    while (done < length) {
        const uint32_t at = static_cast<uint32_t>(address + done);
        const size_t inPage = std::min<size_t>(length - done, kPageSize - at % kPageSize);
        visit(at / kPageSize, at % kPageSize, done, inPage);
        done += inPage;
    }
}

SerialFlash::Page& SerialFlash::writablePage(uint32_t index) {
    auto& page = m_pages[index];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(0xFF);
    }
    return *page;
}

void SerialFlash::read(uint32_t address, std::span<uint8_t> out) const {
    const size_t inChip = address < m_size ? std::min<size_t>(out.size(), m_size - address) : 0;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(inChip), out.end(), 0xFF);
    forEachPageSpan(address, inChip, [&](uint32_t index, uint32_t at, size_t done, size_t count) {
        const auto page = m_pages.find(index);
        if (page == m_pages.end()) {
            std::fill_n(out.begin() + done, count, 0xFF);
        } else {
            std::copy_n(page->second->begin() + at, count, out.begin() + done);
        }
    });
}

bool SerialFlash::erase(uint32_t address, uint32_t length) {
    if (!contains(address, length)) {
        return false;
    }
    // Pages never written are erased already.
    forEachPageSpan(address, length, [&](uint32_t index, uint32_t at, size_t, size_t count) {
        if (const auto page = m_pages.find(index); page != m_pages.end()) {
            std::fill_n(page->second->begin() + at, count, 0xFF);
        }
    });
    return true;
}

bool SerialFlash::program(uint32_t address, std::span<const uint8_t> data) {
    if (!contains(address, static_cast<uint32_t>(data.size()))) {
        return false;
    }
    forEachPageSpan(address, data.size(), [&](uint32_t index, uint32_t at, size_t done, size_t count) {
        Page& page = writablePage(index);
        for (size_t i = 0; i < count; ++i) {
            page[at + i] &= data[done + i];
        }
    });
    return true;
}

bool SerialFlash::load(uint32_t address, std::span<const uint8_t> data) {
    if (!contains(address, static_cast<uint32_t>(data.size()))) {
        return false;
    }
    forEachPageSpan(address, data.size(), [&](uint32_t index, uint32_t at, size_t done, size_t count) {
        std::copy_n(data.begin() + done, count, writablePage(index).begin() + at);
    });
    return true;
}

void BridgeFlash::setAccessMode(uint8_t mode, uint32_t address) {
    m_window = FlashWindow{};
    m_window.modeSet = true;
    m_window.mode = mode;
    m_window.address = address;
}

BridgeFlash::Refusal BridgeFlash::openWindow(uint32_t length) {
    if (!m_window.modeSet) {
        return "flash length without an access mode";
    }
    if (!m_chip.contains(m_window.address, length)) {
        m_window = FlashWindow{};
        return "flash window past the end of the chip";
    }
    if (m_faults.failWindowOpen.hits(++m_windowsOpened)) {
        m_window = FlashWindow{};
        return "injected failure of a window open";
    }
    m_window.length = length;
    m_window.position = 0;
    m_window.erasedSectors.clear();
    m_window.open = true;
    m_windowLog.push_back({m_window.mode, m_window.address, length});
    return std::nullopt;
}

void BridgeFlash::eraseSectorsOnce(uint32_t address, uint32_t length) {
    // Through its own configuration window the bridge rewrites only the
    // 4 KiB it addresses and keeps the rest of a larger erase unit.
    const uint32_t sector = m_window.mode == kConfigSectorMode ? std::min(kConfigSectorSize, m_chip.sectorSize())
                                                                 : m_chip.sectorSize();
    for (uint64_t base = address / sector * uint64_t{sector}; base < uint64_t{address} + length; base += sector) {
        if (m_window.erasedSectors.insert(static_cast<uint32_t>(base)).second) {
            const uint64_t end = std::min<uint64_t>(base + sector, m_chip.size());
            m_chip.erase(static_cast<uint32_t>(base), static_cast<uint32_t>(end - base));
        }
    }
}

BridgeFlash::Refusal BridgeFlash::write(std::span<const uint8_t> data, bool strict) {
    const uint32_t remaining = m_window.remaining();
    if (remaining == 0) {
        return "flash write outside a window";
    }
    const size_t count = std::min<size_t>(data.size(), remaining);
    if (strict && !allZero(data.subspan(count))) {
        return "flash write past the window";
    }
    ++m_writeChunks;
    if (m_faults.failWriteChunk.hits(m_writeChunks)) {
        return "injected failure of a flash write";
    }
    const uint32_t at = m_window.address + m_window.position;
    // The protocol has no erase command: data entering a sector for the
    // first time in this window clear it whole first.
    eraseSectorsOnce(at, static_cast<uint32_t>(count));
    if (!m_faults.dropWriteChunk.hits(m_writeChunks)) {
        m_chip.program(at, data.first(count));
    }
    m_window.position += static_cast<uint32_t>(count);
    return std::nullopt;
}

BridgeFlash::Refusal BridgeFlash::read(std::span<uint8_t> answer, uint32_t chunk, bool strict) {
    if (m_window.remaining() == 0) {
        return strict ? Refusal("flash read outside a window") : std::nullopt;
    }
    if (m_faults.failReadChunk.hits(++m_readChunks)) {
        return "injected failure of a flash read";
    }
    m_chip.read(m_window.address + m_window.position, answer);
    m_window.position += std::min(chunk, m_window.remaining());
    return std::nullopt;
}

void BridgeFlash::setFaults(const FlashFaults& faults) {
    m_faults = faults;
    m_windowsOpened = 0;
    m_writeChunks = 0;
    m_readChunks = 0;
}

} // namespace telvoran::sim

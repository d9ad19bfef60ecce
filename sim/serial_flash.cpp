#include "sim/serial_flash.h"

#include <algorithm>

namespace telvoran::sim {

SerialFlash::SerialFlash(uint32_t size) : m_size(size) {}

bool SerialFlash::contains(uint32_t address, uint32_t length) const {
    return address <= m_size && length <= m_size - address;
}

uint8_t SerialFlash::byteAt(uint32_t address) const {
    const auto page = m_pages.find(address / kPageSize);
    return page == m_pages.end() ? 0xFF : (*page->second)[address % kPageSize];
}

uint8_t& SerialFlash::writableByteAt(uint32_t address) {
    auto& page = m_pages[address / kPageSize];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(0xFF);
    }
    return (*page)[address % kPageSize];
}

void SerialFlash::read(uint32_t address, std::span<uint8_t> out) const {
    for (size_t i = 0; i < out.size(); ++i) {
        const uint64_t at = static_cast<uint64_t>(address) + i;
        out[i] = at < m_size ? byteAt(static_cast<uint32_t>(at)) : 0xFF;
    }
}

bool SerialFlash::erase(uint32_t address, uint32_t length) {
    if (!contains(address, length)) {
        return false;
    }
    // Pages never written are erased already.
    uint32_t done = 0;
    while (done < length) {
        const uint32_t at = address + done;
        const uint32_t inPage = std::min(length - done, kPageSize - at % kPageSize);
        if (const auto page = m_pages.find(at / kPageSize); page != m_pages.end()) {
            std::fill_n(page->second->begin() + at % kPageSize, inPage, 0xFF);
        }
        done += inPage;
    }
    return true;
}

bool SerialFlash::program(uint32_t address, std::span<const uint8_t> data) {
    if (!contains(address, static_cast<uint32_t>(data.size()))) {
        return false;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        writableByteAt(static_cast<uint32_t>(address + i)) &= data[i];
    }
    return true;
}

bool SerialFlash::load(uint32_t address, std::span<const uint8_t> data) {
    if (!contains(address, static_cast<uint32_t>(data.size()))) {
        return false;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        writableByteAt(static_cast<uint32_t>(address + i)) = data[i];
    }
    return true;
}

} // namespace telvoran::sim

#pragma once
// The simulated card's three report kinds, their ids and lengths, and the
// HID report descriptor that declares them.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace telvoran::sim {

enum class ReportKind : uint8_t { FlashData = 0, ShortCommand = 1, IicAndInfo = 2 };

inline constexpr uint8_t kConsumerControlReportId = 4;

// Lengths count the report-id byte, as a HID stack reports them.
struct ReportShape {
    uint8_t reportId = 0;
    uint16_t outputLength = 0;
    uint16_t inputLength = 0;
};

struct ReportLayout {
    uint16_t usagePage = 0xFF00;
    uint16_t usage = 0x0001;
    // Indexed by ReportKind; also the order of the value capabilities.
    std::array<ReportShape, 3> kinds{};
    // The descriptor declares a consumer-control collection (media keys in
    // report kConsumerControlReportId, which the card never answers) before
    // its vendor collection, so that the card's interface is the second one
    // of its node.
    bool consumerControlFirst = false;

    const ReportShape& shape(ReportKind kind) const { return kinds[static_cast<size_t>(kind)]; }
};

// Flash data 4100 bytes each way (4096 data bytes per write), short
// commands 16 bytes, I2C and information 192 bytes out and 128 in.
ReportLayout defaultReportLayout();
// Flash data reports of 64 bytes, so that transfers take many chunks; I2C
// input reports of 64 bytes.
ReportLayout smallReportLayout();

// Nothing when the layout cannot be declared: a zero or repeated report id
// (the consumer-control report's included),
// a report shorter than its command framing, or a short-command or I2C
// input report of 256 bytes or more (its length shares the declared length
// with the command code).
bool isValidLayout(const ReportLayout& layout);

std::vector<uint8_t> buildReportDescriptor(const ReportLayout& layout);

std::optional<ReportKind> kindOfReportId(const ReportLayout& layout, uint8_t reportId);

} // namespace telvoran::sim

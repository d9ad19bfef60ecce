#include "sim/report_layout.h"

namespace telvoran::sim {

namespace {

// Item prefixes without their size bits.
enum ItemPrefix : uint8_t {
    kUsagePage = 0x04,
    kLogicalMinimum = 0x14,
    kLogicalMaximum = 0x24,
    kReportSize = 0x74,
    kReportId = 0x84,
    kReportCount = 0x94,
    kUsage = 0x08,
    kUsageMinimum = 0x18,
    kUsageMaximum = 0x28,
    kInput = 0x80,
    kOutput = 0x90,
    kCollection = 0xA0,
    kEndCollection = 0xC0,
};
constexpr uint32_t kApplication = 0x01;

ReportLayout layoutWith(uint16_t flashLength, uint16_t iicInputLength) {
    ReportLayout layout;
    layout.kinds[0] = {1, flashLength, flashLength};
    layout.kinds[1] = {2, 16, 16};
    layout.kinds[2] = {3, 192, iicInputLength};
    return layout;
}

void appendItem(std::vector<uint8_t>& out, uint8_t prefix, uint32_t value, uint8_t size) {
    static constexpr uint8_t kSizeCode[5] = {0, 1, 2, 0, 3};
    out.push_back(static_cast<uint8_t>(prefix | kSizeCode[size]));
    for (uint8_t i = 0; i < size; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// One vendor usage per kind, 8-bit fields, data variable absolute.
void appendReportKind(std::vector<uint8_t>& out, const ReportShape& shape, uint8_t usage) {
    constexpr uint32_t kDataVariableAbsolute = 0x02;
    appendItem(out, kReportId, shape.reportId, 1);
    appendItem(out, kUsage, usage, 1);
    appendItem(out, kReportCount, shape.outputLength - 1u, 2);
    appendItem(out, kOutput, kDataVariableAbsolute, 1);
    appendItem(out, kUsage, usage, 1);
    appendItem(out, kReportCount, shape.inputLength - 1u, 2);
    appendItem(out, kInput, kDataVariableAbsolute, 1);
}

// A 16-bit key array of consumer usages 0..0x3FF; its report size and
// logical maximum stay in force after it.
void appendConsumerControl(std::vector<uint8_t>& out) {
    constexpr uint32_t kConsumerPage = 0x0C, kConsumerControl = 0x01, kDataArray = 0x00;
    appendItem(out, kUsagePage, kConsumerPage, 1);
    appendItem(out, kUsage, kConsumerControl, 1);
    appendItem(out, kCollection, kApplication, 1);
    appendItem(out, kReportId, kConsumerControlReportId, 1);
    appendItem(out, kLogicalMinimum, 0, 1);
    appendItem(out, kLogicalMaximum, 0x3FF, 2);
    appendItem(out, kUsageMinimum, 0, 1);
    appendItem(out, kUsageMaximum, 0x3FF, 2);
    appendItem(out, kReportSize, 16, 1);
    appendItem(out, kReportCount, 1, 1);
    appendItem(out, kInput, kDataArray, 1);
    out.push_back(kEndCollection);
}

} // namespace

ReportLayout defaultReportLayout() { return layoutWith(4100, 128); }

ReportLayout smallReportLayout() { return layoutWith(64, 64); }

bool isValidLayout(const ReportLayout& layout) {
    // Framing needs: flash data 4 header bytes and one data byte; a command
    // its id, length byte, code and the longest fixed payload (8 bytes); an
    // I2C answer its leading byte and one data byte.
    static constexpr uint16_t kMinOutput[3] = {5, 11, 7};
    static constexpr uint16_t kMinInput[3] = {5, 4, 2};
    for (size_t k = 0; k < layout.kinds.size(); ++k) {
        const ReportShape& shape = layout.kinds[k];
        if (shape.reportId == 0 || shape.outputLength < kMinOutput[k] || shape.inputLength < kMinInput[k]) {
            return false;
        }
        if (layout.consumerControlFirst && shape.reportId == kConsumerControlReportId) {
            return false;
        }
        if (k > 0 && shape.inputLength > 0xFF) {
            return false;
        }
        for (size_t other = 0; other < k; ++other) {
            if (layout.kinds[other].reportId == shape.reportId) {
                return false;
            }
        }
    }
    return true;
}

std::vector<uint8_t> buildReportDescriptor(const ReportLayout& layout) {
    std::vector<uint8_t> out;
    if (layout.consumerControlFirst) {
        appendConsumerControl(out);
    }
    appendItem(out, kUsagePage, layout.usagePage, 2);
    appendItem(out, kUsage, layout.usage, 1);
    appendItem(out, kCollection, kApplication, 1);
    appendItem(out, kLogicalMinimum, 0, 1);
    appendItem(out, kLogicalMaximum, 0xFF, 2);
    appendItem(out, kReportSize, 8, 1);
    for (size_t k = 0; k < layout.kinds.size(); ++k) {
        appendReportKind(out, layout.kinds[k], static_cast<uint8_t>(k + 1));
    }
    out.push_back(kEndCollection);
    return out;
}

std::optional<ReportKind> kindOfReportId(const ReportLayout& layout, uint8_t reportId) {
    for (size_t k = 0; k < layout.kinds.size(); ++k) {
        if (layout.kinds[k].reportId == reportId) {
            return static_cast<ReportKind>(k);
        }
    }
    return std::nullopt;
}

} // namespace telvoran::sim

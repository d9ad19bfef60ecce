// A small HID report descriptor parser: enough of the item set to give the
// capabilities a HID stack reports for one interface (report lengths, button
// and value capabilities with their report ids and counts). Every top-level
// collection is an interface of its own: the parser walks the whole
// descriptor, so the global items in force where a collection starts are
// those its items see, and gathers capabilities for the one collection asked
// for.
#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "platform/hid_bus.h"

namespace telvoran::platform {

namespace {

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag : uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC,
};

enum GlobalTag : uint8_t {
    kUsagePage = 0x0,
    kLogicalMinimum = 0x1,
    kLogicalMaximum = 0x2,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};

enum LocalTag : uint8_t { kUsage = 0x0, kUsageMinimum = 0x1, kUsageMaximum = 0x2 };

constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr uint32_t kMainFlagConstant = 0x01;
constexpr uint32_t kMainFlagVariable = 0x02;
// Report lengths are 16-bit byte counts that include the report-id byte.
constexpr uint32_t kMaxReportBits = (0xFFFFu - 1u) * 8u;

struct Item {
    uint8_t type = 0;
    uint8_t tag = 0;
    uint8_t size = 0;  // data bytes
    uint32_t data = 0;

    int32_t signedData() const {
        switch (size) {
        case 1: return static_cast<int8_t>(data);
        case 2: return static_cast<int16_t>(data);
        default: return static_cast<int32_t>(data);
        }
    }
};

struct GlobalState {
    uint16_t usagePage = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// One usage or usage range named by local items before a main item.
struct UsageEntry {
    uint16_t usagePage = 0;
    bool isRange = false;
    uint16_t min = 0;
    uint16_t max = 0;
};

struct LocalState {
    std::vector<UsageEntry> usages;
    std::optional<uint32_t> pendingMin;  // a usage minimum waiting for its maximum
    std::optional<uint32_t> pendingMax;
};

class DescriptorParser {
public:
    // `wanted`: the top-level collection to gather capabilities for; none to
    // walk the structure only.
    DescriptorParser(std::span<const uint8_t> bytes, std::optional<size_t> wanted)
        : m_bytes(bytes), m_wanted(wanted) {}

    // False for a malformed descriptor.
    bool walk() {
        while (m_offset < m_bytes.size()) {
            const auto item = nextItem();
            if (!item || !apply(*item)) {
                return false;
            }
        }
        if (!m_collectionStack.empty()) {
            return false;
        }
        if (m_topLevelCount > 0 && m_fieldOutsideCollections) {
            return false;  // a field that belongs to no interface
        }
        if (m_usesReportIds && m_fieldWithoutReportId) {
            return false;  // fields before the first report id
        }
        if (m_topLevelCount == 0) {
            m_wantedReportBits = m_reportBits;  // the whole descriptor is one interface
        }
        return true;
    }

    // A descriptor without collections is one interface.
    size_t topLevelCount() const { return std::max<size_t>(m_topLevelCount, 1); }

    std::optional<HidDescriptorInfo> wantedCollection() {
        if (!m_wanted || *m_wanted >= topLevelCount()) {
            return std::nullopt;
        }
        HidCaps& caps = m_info.caps;
        caps.inputReportByteLength = byteLength(m_wantedReportBits[0]);
        caps.outputReportByteLength = byteLength(m_wantedReportBits[1]);
        caps.featureReportByteLength = byteLength(m_wantedReportBits[2]);
        for (size_t type = 0; type < m_wantedReportBits.size(); ++type) {
            for (const auto& [id, bits] : m_wantedReportBits[type]) {
                m_info.reportByteLengths[type][id] = byteLength({{id, bits}});
            }
        }
        caps.numberInputButtonCaps = static_cast<uint16_t>(m_info.buttonCaps[0].size());
        caps.numberInputValueCaps = static_cast<uint16_t>(m_info.valueCaps[0].size());
        caps.numberOutputButtonCaps = static_cast<uint16_t>(m_info.buttonCaps[1].size());
        caps.numberOutputValueCaps = static_cast<uint16_t>(m_info.valueCaps[1].size());
        caps.numberFeatureButtonCaps = static_cast<uint16_t>(m_info.buttonCaps[2].size());
        caps.numberFeatureValueCaps = static_cast<uint16_t>(m_info.valueCaps[2].size());
        return std::move(m_info);
    }

private:
    // Bits per report id, per report type.
    using ReportBits = std::array<std::map<uint8_t, uint32_t>, 3>;

    std::optional<Item> nextItem() {
        const uint8_t prefix = m_bytes[m_offset++];
        if (prefix == kLongItemPrefix) {
            // Long items carry nothing we need: skip them whole.
            if (m_offset + 2 > m_bytes.size()) {
                return std::nullopt;
            }
            const size_t dataSize = m_bytes[m_offset];
            m_offset += 2;
            if (m_offset + dataSize > m_bytes.size()) {
                return std::nullopt;
            }
            m_offset += dataSize;
            return Item{0xFF, 0xFF, 0, 0};
        }
        static constexpr uint8_t kSizes[4] = {0, 1, 2, 4};
        Item item;
        item.size = kSizes[prefix & 0x03];
        item.type = static_cast<uint8_t>((prefix >> 2) & 0x03);
        item.tag = static_cast<uint8_t>(prefix >> 4);
        if (m_offset + item.size > m_bytes.size()) {
            return std::nullopt;
        }
        for (uint8_t i = 0; i < item.size; ++i) {
            item.data |= static_cast<uint32_t>(m_bytes[m_offset + i]) << (8 * i);
        }
        m_offset += item.size;
        return item;
    }

    bool apply(const Item& item) {
        switch (item.type) {
        case kMain: return applyMain(item);
        case kGlobal: return applyGlobal(item);
        case kLocal: return applyLocal(item);
        default: return true;  // long or reserved items
        }
    }

    bool applyGlobal(const Item& item) {
        switch (item.tag) {
        case kUsagePage: m_global.usagePage = static_cast<uint16_t>(item.data); break;
        case kLogicalMinimum: m_global.logicalMin = item.signedData(); break;
        case kLogicalMaximum: m_global.logicalMax = item.signedData(); break;
        case kReportSize: m_global.reportSize = item.data; break;
        case kReportCount: m_global.reportCount = item.data; break;
        case kReportId:
            if (item.data == 0 || item.data > 0xFF) {
                return false;
            }
            m_global.reportId = static_cast<uint8_t>(item.data);
            m_usesReportIds = true;
            break;
        case kPush: m_globalStack.push_back(m_global); break;
        case kPop:
            if (m_globalStack.empty()) {
                return false;
            }
            m_global = m_globalStack.back();
            m_globalStack.pop_back();
            break;
        default: break;
        }
        return true;
    }

    // A four-byte usage names its own page in the high half.
    UsageEntry usageOf(const Item& item, uint32_t value) const {
        UsageEntry entry;
        entry.usagePage = item.size == 4 ? static_cast<uint16_t>(value >> 16) : m_global.usagePage;
        entry.min = entry.max = static_cast<uint16_t>(value);
        return entry;
    }

    bool applyLocal(const Item& item) {
        switch (item.tag) {
        case kUsage: m_local.usages.push_back(usageOf(item, item.data)); break;
        case kUsageMinimum: m_local.pendingMin = item.data; m_minItem = item; break;
        case kUsageMaximum: m_local.pendingMax = item.data; break;
        default: break;
        }
        if (m_local.pendingMin && m_local.pendingMax) {
            UsageEntry entry = usageOf(m_minItem, *m_local.pendingMin);
            entry.isRange = true;
            entry.max = static_cast<uint16_t>(*m_local.pendingMax);
            m_local.usages.push_back(entry);
            m_local.pendingMin.reset();
            m_local.pendingMax.reset();
        }
        return true;
    }

    bool applyMain(const Item& item) {
        bool ok = true;
        switch (item.tag) {
        case kCollection: openCollection(); break;
        case kEndCollection: ok = closeCollection(); break;
        case kInput: ok = addReportItem(HidReportType::Input, item.data); break;
        case kOutput: ok = addReportItem(HidReportType::Output, item.data); break;
        case kFeature: ok = addReportItem(HidReportType::Feature, item.data); break;
        default: return false;
        }
        m_local = LocalState{};
        return ok;
    }

    // Link collections are numbered per interface, its top-level collection
    // being 0.
    void openCollection() {
        const bool topLevel = m_collectionStack.empty();
        if (topLevel) {
            m_current = m_topLevelCount++;
            m_nextCollectionIndex = 0;
            m_reportBits = ReportBits{};
        }
        m_collectionStack.push_back(m_nextCollectionIndex++);
        if (topLevel && gathering()) {
            m_info.caps.usagePage = m_global.usagePage;
            if (!m_local.usages.empty()) {
                m_info.caps.usagePage = m_local.usages.front().usagePage;
                m_info.caps.usage = m_local.usages.front().min;
            }
        }
    }

    bool closeCollection() {
        if (m_collectionStack.empty()) {
            return false;
        }
        if (m_collectionStack.size() == 1 && gathering()) {
            m_wantedReportBits = m_reportBits;
        }
        m_collectionStack.pop_back();
        return true;
    }

    // Inside the wanted top-level collection, or anywhere in a descriptor
    // that (so far) has no collections when the first is wanted.
    bool gathering() const {
        if (!m_wanted) {
            return false;
        }
        return m_collectionStack.empty() ? m_topLevelCount == 0 && *m_wanted == 0 : m_current == *m_wanted;
    }

    bool addReportItem(HidReportType type, uint32_t flags) {
        if (m_collectionStack.empty()) {
            m_fieldOutsideCollections = true;
        }
        if (m_global.reportId == 0) {
            m_fieldWithoutReportId = true;
        }
        const uint64_t bits = static_cast<uint64_t>(m_global.reportSize) * m_global.reportCount;
        uint32_t& reportBits = m_reportBits[static_cast<size_t>(type)][m_global.reportId];
        if (reportBits + bits > kMaxReportBits) {
            return false;
        }
        reportBits += static_cast<uint32_t>(bits);
        if ((flags & kMainFlagConstant) != 0 || m_global.reportCount == 0) {
            return true;  // padding
        }
        if (m_global.reportSize > 0xFFFF || m_global.reportCount > 0xFFFF) {
            return false;
        }
        if (!gathering()) {
            return true;
        }
        const bool isButton = (flags & kMainFlagVariable) == 0 || m_global.reportSize == 1;
        auto& target = isButton ? m_info.buttonCaps[static_cast<size_t>(type)]
                                : m_info.valueCaps[static_cast<size_t>(type)];
        const std::vector<HidItemCaps> itemCaps = capsForItem(isButton);
        m_capsCount += itemCaps.size();
        if (m_capsCount > kMaxHidCapabilities) {
            return false;
        }
        target.insert(target.end(), itemCaps.begin(), itemCaps.end());
        return true;
    }

    HidItemCaps capsFor(const UsageEntry& usage, uint32_t reportCount) const {
        HidItemCaps caps;
        caps.usagePage = usage.usagePage;
        caps.reportId = m_global.reportId;
        caps.isRange = usage.isRange;
        caps.usageMin = usage.min;
        caps.usageMax = usage.max;
        caps.bitSize = static_cast<uint16_t>(m_global.reportSize);
        caps.reportCount = static_cast<uint16_t>(reportCount);
        caps.logicalMin = m_global.logicalMin;
        caps.logicalMax = m_global.logicalMax;
        caps.linkCollection = m_collectionStack.empty() ? 0 : m_collectionStack.back();
        return caps;
    }

    // A value item that lists several usages gives each of them one field
    // and the last one the fields that remain; an array or a single usage
    // gives one capability per usage entry with the whole count.
    std::vector<HidItemCaps> capsForItem(bool isButton) const {
        std::vector<UsageEntry> usages = m_local.usages;
        if (usages.empty()) {
            usages.push_back(UsageEntry{m_global.usagePage, false, 0, 0});
        }
        std::vector<HidItemCaps> result;
        const uint32_t count = m_global.reportCount;
        if (isButton || usages.size() == 1) {
            for (const UsageEntry& usage : usages) {
                result.push_back(capsFor(usage, count));
            }
            return result;
        }
        if (usages.size() > count) {
            usages.resize(count);
        }
        for (size_t i = 0; i + 1 < usages.size(); ++i) {
            result.push_back(capsFor(usages[i], 1));
        }
        result.push_back(capsFor(usages.back(), count - static_cast<uint32_t>(usages.size() - 1)));
        return result;
    }

    static uint16_t byteLength(const std::map<uint8_t, uint32_t>& reports) {
        uint32_t longest = 0;
        for (const auto& [id, bits] : reports) {
            longest = std::max(longest, (bits + 7) / 8);
        }
        // The report-id byte leads every report, zero when ids are not used.
        return reports.empty() ? 0 : static_cast<uint16_t>(longest + 1);
    }

    std::span<const uint8_t> m_bytes;
    const std::optional<size_t> m_wanted;
    size_t m_offset = 0;
    GlobalState m_global;
    std::vector<GlobalState> m_globalStack;
    LocalState m_local;
    Item m_minItem;
    std::vector<uint16_t> m_collectionStack;
    uint16_t m_nextCollectionIndex = 0;
    size_t m_topLevelCount = 0;
    size_t m_current = 0;  // the top-level collection being walked
    // Report ids are one rule for the whole descriptor: used by one field,
    // used by all.
    bool m_usesReportIds = false;
    bool m_fieldWithoutReportId = false;
    bool m_fieldOutsideCollections = false;
    // The reports of the top-level collection being walked, and those of the
    // wanted one once it has ended.
    ReportBits m_reportBits;
    ReportBits m_wantedReportBits;
    HidDescriptorInfo m_info;
    size_t m_capsCount = 0;  // of the wanted collection, all report types
};

} // namespace

std::optional<size_t> countTopLevelCollections(std::span<const uint8_t> descriptor) {
    DescriptorParser parser(descriptor, std::nullopt);
    if (!parser.walk()) {
        return std::nullopt;
    }
    return parser.topLevelCount();
}

std::optional<HidDescriptorInfo> parseReportDescriptor(std::span<const uint8_t> descriptor, size_t collection) {
    DescriptorParser parser(descriptor, collection);
    if (!parser.walk()) {
        return std::nullopt;
    }
    return parser.wantedCollection();
}

} // namespace telvoran::platform

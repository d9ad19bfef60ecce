#pragma once
// Our stand-in for the platform's HID calls: walk the present HID
// interfaces, open one, read its attributes, serial text and capabilities,
// send output reports and read input reports. Backends: "sim" (the simulated
// cards) and "linux" (hidraw nodes, platform/linux/); backends/ chooses one.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telvoran::platform {

// Longest a card may take to take or give one report; a card that does not
// answer in time gives a failed exchange.
inline constexpr std::chrono::milliseconds kHidExchangeTimeout{1000};

enum class HidReportType : uint32_t { Input = 0, Output = 1, Feature = 2 };

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

// The counts and byte lengths of a device's reports, as a HID parser gives
// them (lengths include the report-id byte).
struct HidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberInputButtonCaps = 0;
    uint16_t numberInputValueCaps = 0;
    uint16_t numberOutputButtonCaps = 0;
    uint16_t numberOutputValueCaps = 0;
    uint16_t numberFeatureButtonCaps = 0;
    uint16_t numberFeatureValueCaps = 0;
};

// One button or value capability of a main item.
struct HidItemCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    bool isRange = false;
    uint16_t usageMin = 0;  // the usage when not a range
    uint16_t usageMax = 0;
    uint16_t bitSize = 0;
    uint16_t reportCount = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    uint16_t linkCollection = 0;
};

// What a report descriptor declares, per report type.
struct HidDescriptorInfo {
    HidCaps caps;
    std::vector<HidItemCaps> buttonCaps[3];  // indexed by HidReportType
    std::vector<HidItemCaps> valueCaps[3];
    // The byte length of each report, by report id (0 when ids are not
    // used), the report-id byte included.
    std::map<uint8_t, uint16_t> reportByteLengths[3];
};

// Bounds on what one interface may declare, far above what any HID device
// needs (the card declares six values): the capabilities of one top-level
// collection, all report types together, and the usages a device record
// lays out for them (each usage of a value capability, ranges expanded, and
// each button capability's usage list). An interface beyond them is not a
// card of ours, and parsing and filling stay linear in the descriptor's
// size.
inline constexpr size_t kMaxHidCapabilities = 1024;
inline constexpr size_t kMaxHidExpandedUsages = 1024;

// A HID node's report descriptor may declare several top-level collections;
// each is an interface of its own with its own capabilities, as the
// platform the library was first written for presents them. A descriptor
// without collections is one interface.
//
// The number of interfaces a descriptor declares; nothing when it is
// malformed.
std::optional<size_t> countTopLevelCollections(std::span<const uint8_t> descriptor);

// Parses a HID report descriptor (usage page, usage, usage min/max, report
// id, report size, report count, logical min/max, push/pop,
// input/output/feature, collections) and gives the capabilities of its
// top-level collection `collection` (counted from 0): its usage page and
// usage, its own report lengths per report id, its button and value
// capabilities, link collections numbered from 0 at the top-level one. The
// collection sees the global items in force where it starts. Nothing for a
// malformed descriptor (also a report field outside every collection when
// there are collections, or fields both with and without report ids), a
// collection it does not have or one with more than kMaxHidCapabilities
// capabilities.
std::optional<HidDescriptorInfo> parseReportDescriptor(std::span<const uint8_t> descriptor, size_t collection = 0);

class HidDevice {
public:
    virtual ~HidDevice() = default;

    virtual HidAttributes attributes() = 0;
    // The serial number string; nothing when the device has none or fails.
    virtual std::optional<std::u16string> serialNumber() = 0;
    // The report descriptor of the whole node this interface belongs to.
    virtual std::vector<uint8_t> reportDescriptor() = 0;
    // Which top-level collection of that descriptor this interface is,
    // counted from 0 (see platform/hid_collection_path.h).
    virtual size_t topLevelCollection() { return 0; }

    // Sends one output report; report[0] is the report id. False on failure
    // or when the device does not answer within 1 s of library clock.
    virtual bool setOutputReport(std::span<const uint8_t> report) = 0;
    // Reads one input report into `buffer` (buffer[0] holds the report id on
    // entry). `declaredLength` reaches the device unchanged, high bits and
    // all; the device writes at most one report and never more than
    // buffer.size() bytes. False on failure or timeout.
    virtual bool getInputReport(std::span<uint8_t> buffer, uint32_t declaredLength) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Paths of the present HID interfaces, in enumeration order: one per
    // top-level collection of each node's report descriptor, formed with
    // collectionInterfacePaths (platform/hid_collection_path.h).
    virtual std::vector<std::string> interfacePaths() = 0;
    // Opens one interface; null when it cannot be opened.
    virtual std::unique_ptr<HidDevice> open(const std::string& path) = 0;
    // The vendor and product ids of an interface as the system lists them,
    // without opening it (version 0); nothing when only opening it tells.
    // Opening a device is not harmless (it may be someone else's, or power
    // up), so a search asks this first.
    virtual std::optional<HidAttributes> listedIds(const std::string& /*path*/) { return std::nullopt; }
};

} // namespace telvoran::platform

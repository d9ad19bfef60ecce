#include "platform/linux/hidraw_backend.h"

#include <algorithm>
#include <charconv>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/ioctl.h>
#include <system_error>

#include <fmt/format.h>

#include "platform/debug_output.h"
#include "platform/hid_collection_path.h"
#include "platform/linux/usb_sysfs_device.h"

namespace telvoran::platform::linux_os {

namespace fs = std::filesystem;

struct HidrawBackend::Notices {
    std::mutex mutex;
    std::set<std::string> deniedNodes;
    std::set<std::string> shortNodes;
    std::atomic<bool> noInputIoctl{false};

    void permissionDenied(const std::string& path) {
        {
            std::lock_guard lock(mutex);
            if (!deniedNodes.insert(path).second) {
                return;
            }
        }
        writeDebugOutput(fmt::format("No permission to open {}: install the udev rule \"{}\" (see the README) "
                                     "and plug the card in again.\n",
                                     path, kUdevRuleName));
    }

    // Once per node: a card that answers short keeps doing so.
    void shortAnswer(const std::string& path, uint8_t reportId, size_t received, size_t expected) {
        {
            std::lock_guard lock(mutex);
            if (!shortNodes.insert(path).second) {
                return;
            }
        }
        writeDebugOutput(fmt::format("{} answered input report 0x{:02X} with {} of its {} bytes: the exchange "
                                     "failed.\n",
                                     path, reportId, received, expected));
    }

    void inputIoctlMissing() {
        if (!noInputIoctl.exchange(true)) {
            writeDebugOutput("This kernel cannot fetch input reports from hidraw (HIDIOCGINPUT needs Linux 5.11 or "
                             "later): no card can be read.\n");
        }
    }
};

namespace {

constexpr std::string_view kNodePrefix = "hidraw";
// The kernel's largest report descriptor.
constexpr size_t kLargestDescriptor = 4096;

fs::path sysfsNodeOf(const DeviceRoots& roots, const std::string& name) {
    return roots.sys / "class" / "hidraw" / name;
}

// The whole node's report descriptor, as the kernel read it from the card.
std::vector<uint8_t> descriptorOf(const fs::path& node) {
    return readBinaryAttribute(node / "device" / "report_descriptor", kLargestDescriptor)
        .value_or(std::vector<uint8_t>{});
}

// What sysfs tells about one node, read when it is opened.
struct NodeFacts {
    HidAttributes attributes;
    std::optional<std::u16string> serial;
    std::vector<uint8_t> descriptor;
};

// The HID device's "HID_ID": bus, vendor and product.
struct HidId {
    uint16_t bus = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// Only a HID device on this bus has a USB device above it; one on another
// bus (Bluetooth, I2C) may still sit under a USB adapter.
constexpr uint16_t kHidBusUsb = 0x0003;

// "0003:0000ABCD:00002700".
std::optional<HidId> parseHidId(std::string_view hidId) {
    const size_t first = hidId.find(':');
    const size_t second = first == std::string_view::npos ? first : hidId.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto number = [](std::string_view digits) -> std::optional<uint16_t> {
        uint32_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value > 0xFFFF) {
            return std::nullopt;
        }
        return static_cast<uint16_t>(value);
    };
    const auto bus = number(hidId.substr(0, first));
    const auto vendor = number(hidId.substr(first + 1, second - first - 1));
    const auto product = number(hidId.substr(second + 1));
    if (!bus || !vendor || !product) {
        return std::nullopt;
    }
    return HidId{*bus, *vendor, *product};
}

// The HID device a node belongs to, with its ids; ids 0 when sysfs does not
// give them.
std::optional<std::pair<fs::path, HidId>> hidDeviceOf(const fs::path& node) {
    std::error_code error;
    fs::path hidDevice = fs::canonical(node / "device", error);
    if (error) {
        return std::nullopt;
    }
    const auto hidId = ueventValue(hidDevice / "uevent", "HID_ID");
    return std::pair{std::move(hidDevice), hidId ? parseHidId(*hidId).value_or(HidId{}) : HidId{}};
}

NodeFacts factsOf(const fs::path& node) {
    NodeFacts facts;
    const auto hidDevice = hidDeviceOf(node);
    if (!hidDevice) {
        return facts;
    }
    const auto& [folder, ids] = *hidDevice;
    facts.attributes.vendorId = ids.vendorId;
    facts.attributes.productId = ids.productId;
    const auto usbDevice = ids.bus == kHidBusUsb ? usbDeviceAbove(folder) : std::nullopt;
    if (usbDevice) {
        facts.attributes.versionNumber = static_cast<uint16_t>(readHexAttribute(*usbDevice / "bcdDevice").value_or(0));
        if (const auto serial = readAttribute(*usbDevice / "serial")) {
            facts.serial = utf16FromUtf8(*serial);
        }
    }
    facts.descriptor = descriptorOf(node);
    return facts;
}

// The length of each input report of one interface, by report id.
std::map<uint8_t, uint16_t> inputReportLengths(const NodeFacts& facts, size_t collection) {
    const auto parsed = parseReportDescriptor(facts.descriptor, collection);
    return parsed ? parsed->reportByteLengths[static_cast<size_t>(HidReportType::Input)]
                  : std::map<uint8_t, uint16_t>{};
}

class HidrawDevice final : public HidDevice {
public:
    HidrawDevice(DeviceIo& io, int fd, std::string nodePath, NodeFacts facts, size_t collection,
                 std::shared_ptr<HidrawBackend::Notices> notices)
        : m_io(io), m_fd(fd), m_nodePath(std::move(nodePath)), m_facts(std::move(facts)), m_collection(collection),
          m_inputLengths(inputReportLengths(m_facts, collection)), m_notices(std::move(notices)) {}
    ~HidrawDevice() override { m_io.close(m_fd); }
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    HidAttributes attributes() override { return m_facts.attributes; }
    std::optional<std::u16string> serialNumber() override { return m_facts.serial; }
    std::vector<uint8_t> reportDescriptor() override { return m_facts.descriptor; }
    size_t topLevelCollection() override { return m_collection; }

    // The kernel sends the whole report or fails; a short write is a
    // failure all the same.
    bool setOutputReport(std::span<const uint8_t> report) override {
        if (report.empty()) {
            return false;
        }
        return m_io.write(m_fd, report) == static_cast<ssize_t>(report.size());
    }

    // The declared length is the request's size, high bits and all: the
    // card reads its command code from them. The kernel may fill that many
    // bytes, so it fills a scratch buffer; the caller gets at most its
    // buffer's size, and only from a whole answer.
    bool getInputReport(std::span<uint8_t> buffer, uint32_t declaredLength) override {
        // Below two bytes there is no report after its id; the kernel
        // refuses such a request with the error a kernel without it gives.
        if (buffer.empty() || declaredLength < kShortestInputRequest || declaredLength > kLargestInputRequest) {
            return false;
        }
        std::vector<uint8_t> scratch(declaredLength, 0);
        scratch[0] = buffer[0];
        const int received = m_io.ioctl(m_fd, HIDIOCGINPUT(declaredLength), scratch.data());
        if (received < 0) {
            // A kernel without the request refuses it as unknown.
            if (received == -EINVAL || received == -ENOTTY) {
                m_notices->inputIoctlMissing();
            }
            return false;
        }
        // The kernel gives what the card sent, however little: a short
        // answer would leave the previous exchange's bytes behind it.
        const size_t expected = expectedAnswerLength(buffer[0], declaredLength, buffer.size());
        if (static_cast<size_t>(received) < expected) {
            m_notices->shortAnswer(m_nodePath, buffer[0], static_cast<size_t>(received), expected);
            return false;
        }
        const size_t count = std::min({static_cast<size_t>(received), scratch.size(), buffer.size()});
        std::copy_n(scratch.begin(), count, buffer.begin());
        return true;
    }

private:
    // The whole report the descriptor declares for this id, or all that
    // was asked for when that is less; for an id it does not declare, all
    // that was asked for up to the caller's buffer.
    size_t expectedAnswerLength(uint8_t reportId, uint32_t declaredLength, size_t bufferSize) const {
        const auto found = m_inputLengths.find(reportId);
        const size_t report = found != m_inputLengths.end() ? found->second : bufferSize;
        return std::min<size_t>(report, declaredLength);
    }

    DeviceIo& m_io;
    const int m_fd;
    const std::string m_nodePath;
    const NodeFacts m_facts;
    const size_t m_collection;
    const std::map<uint8_t, uint16_t> m_inputLengths;
    std::shared_ptr<HidrawBackend::Notices> m_notices;
};

std::optional<unsigned> nodeNumber(std::string_view name) {
    if (!name.starts_with(kNodePrefix) || name.size() == kNodePrefix.size()) {
        return std::nullopt;
    }
    const auto number = trailingNumber(name);
    if (!number || name.find_first_not_of("0123456789", kNodePrefix.size()) != std::string_view::npos) {
        return std::nullopt;
    }
    return number;
}

} // namespace

HidrawBackend::HidrawBackend(DeviceRoots roots, DeviceIo& io)
    : m_roots(std::move(roots)), m_io(io), m_notices(std::make_shared<Notices>()) {}

std::vector<std::string> HidrawBackend::interfacePaths() {
    std::vector<std::pair<unsigned, std::string>> nodes;
    std::error_code error;
    for (fs::directory_iterator entry(m_roots.sys / "class" / "hidraw", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (const auto number = nodeNumber(name)) {
            nodes.emplace_back(*number, name);
        }
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> paths;
    // Each top-level collection of a node's descriptor is an interface.
    for (const auto& [number, name] : nodes) {
        const auto interfaces =
            collectionInterfacePaths((m_roots.dev / name).string(), descriptorOf(sysfsNodeOf(m_roots, name)));
        paths.insert(paths.end(), interfaces.begin(), interfaces.end());
    }
    return paths;
}

std::unique_ptr<HidDevice> HidrawBackend::open(const std::string& interfacePath) {
    const HidCollectionAddress address = collectionAddressOf(interfacePath);
    const std::string name = fs::path(address.nodePath).filename().string();
    const fs::path node = sysfsNodeOf(m_roots, name);
    std::error_code error;
    if (!nodeNumber(name) || !fs::exists(node, error)) {
        return nullptr;
    }
    // Only the paths the node's interfaces are listed under open it.
    NodeFacts facts = factsOf(node);
    const auto interfaces = collectionInterfacePaths(address.nodePath, facts.descriptor);
    if (std::find(interfaces.begin(), interfaces.end(), interfacePath) == interfaces.end()) {
        return nullptr;
    }
    const int fd = m_io.open(address.nodePath, O_RDWR | O_CLOEXEC);
    if (fd == -EACCES || fd == -EPERM) {
        m_notices->permissionDenied(address.nodePath);
        return nullptr;
    }
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<HidrawDevice>(m_io, fd, address.nodePath, std::move(facts), address.collection,
                                          m_notices);
}

std::optional<HidAttributes> HidrawBackend::listedIds(const std::string& interfacePath) {
    const std::string name = fs::path(collectionAddressOf(interfacePath).nodePath).filename().string();
    if (!nodeNumber(name)) {
        return std::nullopt;
    }
    const auto hidDevice = hidDeviceOf(sysfsNodeOf(m_roots, name));
    if (!hidDevice) {
        return std::nullopt;
    }
    return HidAttributes{hidDevice->second.vendorId, hidDevice->second.productId, 0};
}

} // namespace telvoran::platform::linux_os

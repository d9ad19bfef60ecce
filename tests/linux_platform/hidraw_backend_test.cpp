// The hidraw backend over a fake sysfs tree and a fake kernel: which nodes
// it lists, what it reads about each, and what reaches the kernel for an
// exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <fcntl.h>
#include <linux/hidraw.h>

#include "hid/hid_device_search.h"
#include "platform/linux/hidraw_backend.h"
#include "platform/linux/linux_devices.h"
#include "sim/report_layout.h"
#include "support/debug_capture.h"
#include "support/fake_device_io.h"
#include "support/fake_sysfs.h"

namespace {

using telvoran::platform::linux_os::HidrawBackend;
using telvoran::testing::FakeDeviceIo;
using telvoran::testing::FakeSysfs;
using telvoran::testing::FakeUsbDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kCardHidId = "0003:0000ABCD:00002700";

std::vector<uint8_t> cardDescriptor(bool mediaKeysFirst = false) {
    auto layout = telvoran::sim::defaultReportLayout();
    layout.consumerControlFirst = mediaKeysFirst;
    return telvoran::sim::buildReportDescriptor(layout);
}

class HidrawBackendTest : public ::testing::Test {
protected:
    // A card on port 2 of bus 2 with its node hidraw<number>.
    std::string plugCard(unsigned number, FakeUsbDevice device = {}, unsigned port = 2, bool mediaKeysFirst = false) {
        plugRootHub();
        const std::string name = tree.plug("usb2", port, device);
        tree.addHidraw(name, number, cardDescriptor(mediaKeysFirst), kCardHidId);
        return name;
    }
    std::string node(unsigned number) const { return (tree.dev() / fmt::format("hidraw{}", number)).string(); }
    // A keyboard (or any other device) with node hidraw<number>, its HID
    // device on bus `bus` under a USB device on `port`.
    void plugOther(unsigned number, unsigned port, uint16_t vendorId, uint16_t productId,
                   const char* bus = "0003") {
        plugRootHub();
        const std::string name = tree.plug("usb2", port, {.vendorId = vendorId, .productId = productId});
        tree.addHidraw(name, number, {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0},
                       fmt::format("{}:0000{:04X}:0000{:04X}", bus, vendorId, productId));
    }
    void plugRootHub() {
        if (!hubPlugged) {
            tree.addRootHub(2, "5000", 4);
            hubPlugged = true;
        }
    }
    // Runs the search for the card with serial `serial`; its match index.
    uint32_t searchFor(const std::string& serial) {
        telvoran::platform::linux_os::ScopedLinuxDevices devices(tree.roots(), io);
        EXPECT_TRUE(VideoConsoleCore::setHidSearchTarget(0xABCD, 0x2700, serial));
        std::vector<VideoConsoleCore::HidDeviceRecord> records;
        uint32_t count = 0;
        EXPECT_TRUE(VideoConsoleCore::findKnownHidDevices(records, count));
        return VideoConsoleCore::g_SelectedHidIndex;
    }

    FakeSysfs tree;
    FakeDeviceIo io;
    HidrawBackend backend{tree.roots(), io};
    telvoran::testing::DebugCapture debug;
    bool hubPlugged = false;
};

TEST_F(HidrawBackendTest, ListsTheNodesInNumericOrder) {
    EXPECT_TRUE(backend.interfacePaths().empty());
    plugCard(10, {}, 1);
    plugCard(2, {}, 2);
    plugCard(1, {}, 3);
    EXPECT_THAT(backend.interfacePaths(), ElementsAre(node(1), node(2), node(10)));
}

// A node whose descriptor declares media keys before the vendor collection
// is two interfaces, each opening the one node.
TEST_F(HidrawBackendTest, EachTopLevelCollectionIsAnInterfaceOfItsNode) {
    plugCard(0, {.serial = "SIM00001"}, 1);
    plugCard(1, {.serial = "SIM00002"}, 2, true);
    const std::string second = node(1) + "&col02";
    EXPECT_THAT(backend.interfacePaths(), ElementsAre(node(0), node(1) + "&col01", second));

    const auto device = backend.open(second);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->topLevelCollection(), 1u);
    EXPECT_EQ(device->serialNumber(), u"SIM00002");
    const auto parsed = telvoran::platform::parseReportDescriptor(device->reportDescriptor(), 1);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->caps.usagePage, 0xFF00);

    EXPECT_EQ(backend.open(node(1) + "&col03"), nullptr);
    EXPECT_EQ(backend.open(node(1)), nullptr) << "the node alone is not one of its interfaces";
    EXPECT_EQ(backend.open(node(0) + "&col01"), nullptr);
    EXPECT_EQ(io.openFlags().size(), 1u) << "paths that name no interface open nothing";

    // The search takes the vendor collection.
    telvoran::platform::linux_os::ScopedLinuxDevices devices(tree.roots(), io);
    ASSERT_TRUE(VideoConsoleCore::setHidSearchTarget(0xABCD, 0x2700, "SIM00002"));
    std::vector<VideoConsoleCore::HidDeviceRecord> records;
    uint32_t count = 0;
    ASSERT_TRUE(VideoConsoleCore::findKnownHidDevices(records, count));
    EXPECT_EQ(VideoConsoleCore::g_SelectedHidIndex, 2u);
}

TEST_F(HidrawBackendTest, OpensReadWriteAndReadsWhatSysfsTells) {
    plugCard(0, {.bcdDevice = 0x0102, .serial = "SIM00001"});
    auto device = backend.open(node(0));
    ASSERT_NE(device, nullptr);
    EXPECT_THAT(io.openFlags(), ElementsAre(O_RDWR | O_CLOEXEC));

    const auto attributes = device->attributes();
    EXPECT_EQ(attributes.vendorId, 0xABCD);
    EXPECT_EQ(attributes.productId, 0x2700);
    EXPECT_EQ(attributes.versionNumber, 0x0102);
    EXPECT_EQ(device->serialNumber(), u"SIM00001");

    // The descriptor reaches the parser as the card declares it.
    const auto parsed = telvoran::platform::parseReportDescriptor(device->reportDescriptor());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->caps.usagePage, 0xFF00);
    EXPECT_EQ(parsed->caps.numberOutputValueCaps, 3);
    EXPECT_EQ(parsed->caps.outputReportByteLength, 4100);

    device.reset();
    EXPECT_EQ(io.openCount(), 0u) << "closing the device closes its node";
}

TEST_F(HidrawBackendTest, SerialTextFromTheUsbDevice) {
    struct Row {
        std::optional<std::string> serial;
        std::optional<std::u16string> expected;
    };
    const std::vector<Row> rows = {
        {std::nullopt, std::nullopt},
        {"", u""},
        {"K\xC3\x9C" "1", u"K\u00DC1"},
        {"\xF0\x9F\x93\xBA", u"\U0001F4FA"},
        {"A\xFF" "B\xC3", u"A\uFFFDB\uFFFD"},
    };
    unsigned number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(number);
        plugCard(number, {.serial = row.serial}, number + 1);
        const auto device = backend.open(node(number));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->serialNumber(), row.expected);
        ++number;
    }
}

TEST_F(HidrawBackendTest, AnInputReadAsksForTheDeclaredLengthAndFillsOnlyTheCallersBuffer) {
    plugCard(0);
    const auto device = backend.open(node(0));
    ASSERT_NE(device, nullptr);
    // The kernel fills all it was asked for.
    io.onIoctl([](unsigned long, std::span<uint8_t> argument) {
        std::fill(argument.begin() + 1, argument.end(), 0xA5);
        return static_cast<int>(argument.size());
    });

    std::array<uint8_t, 0x40 + 16> memory{};
    memory.fill(0x11);
    const std::span<uint8_t> buffer(memory.data(), 0x40);
    buffer[0] = 0x03;
    ASSERT_TRUE(device->getInputReport(buffer, 0x0740));

    const auto calls = io.ioctls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request, static_cast<unsigned long>(HIDIOCGINPUT(0x740)));
    ASSERT_EQ(calls[0].argument.size(), 0x740u);
    EXPECT_EQ(calls[0].argument[0], 0x03) << "the report id leads the request";
    EXPECT_EQ(buffer[0], 0x03);
    EXPECT_TRUE(std::all_of(buffer.begin() + 1, buffer.end(), [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(std::all_of(memory.begin() + 0x40, memory.end(), [](uint8_t b) { return b == 0x11; }))
        << "nothing lands past the caller's buffer";
}

// Below two bytes there is no report to ask for, and the kernel's refusal
// of it would read as a kernel without the request.
TEST_F(HidrawBackendTest, DeclaredLengthsTheRequestCannotCarryFailWithoutACall) {
    plugCard(0);
    const auto device = backend.open(node(0));
    std::array<uint8_t, 8> buffer{1};
    for (const uint32_t length : {0u, 1u, static_cast<uint32_t>(_IOC_SIZEMASK) + 1u}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(device->getInputReport(buffer, length));
    }
    EXPECT_TRUE(io.ioctls().empty());
    EXPECT_EQ(debug.text(), "");

    io.onIoctl([](unsigned long, std::span<uint8_t> argument) { return static_cast<int>(argument.size()); });
    EXPECT_TRUE(device->getInputReport(buffer, 2));
    EXPECT_TRUE(device->getInputReport(buffer, _IOC_SIZEMASK));
    ASSERT_EQ(io.ioctls().size(), 2u);
    EXPECT_EQ(_IOC_SIZE(io.ioctls()[1].request), _IOC_SIZEMASK);
}

// The kernel hands back what the card sent, however little. A short answer
// fails the exchange and leaves the caller's buffer as a failed read does:
// the report id in front, the rest as it was. One line per node says so.
TEST_F(HidrawBackendTest, AShortAnswerIsAFailedExchange) {
    plugCard(0, {.serial = "SIM00001"}, 1);
    plugCard(1, {.serial = "SIM00002"}, 2);
    const auto device = backend.open(node(0));
    const auto other = backend.open(node(1));
    ASSERT_NE(device, nullptr);
    ASSERT_NE(other, nullptr);
    // The I2C answer (report 3) is 128 bytes; the short command's (report
    // 2) 16. The request carries the command code in its high bits.
    struct Row {
        uint8_t reportId;
        uint32_t declaredLength;
        int received;
    };
    const std::vector<Row> rows = {{3, 0x0780, 0}, {3, 0x0780, 2}, {3, 0x0780, 127}, {2, 0x0710, 15}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "report " << int(row.reportId) << ", " << row.received << " bytes");
        io.onIoctl([&row](unsigned long, std::span<uint8_t> argument) {
            std::fill(argument.begin() + 1, argument.begin() + std::max(row.received, 1), 0xA5);
            return row.received;
        });
        std::array<uint8_t, 4100> buffer;
        buffer.fill(0x5A);  // the previous exchange's answer
        buffer[0] = row.reportId;
        EXPECT_FALSE(device->getInputReport(buffer, row.declaredLength));
        EXPECT_EQ(buffer[0], row.reportId);
        EXPECT_TRUE(std::all_of(buffer.begin() + 1, buffer.end(), [](uint8_t b) { return b == 0x5A; }));
    }
    EXPECT_EQ(debug.text(), fmt::format("{} answered input report 0x03 with 0 of its 128 bytes: the exchange "
                                        "failed.\n",
                                        node(0)));

    // The whole report, for each of its lengths.
    for (const auto& [reportId, length] : {std::pair{3, 128}, std::pair{2, 16}}) {
        io.onIoctl([length](unsigned long, std::span<uint8_t> argument) {
            std::fill(argument.begin() + 1, argument.begin() + length, 0xA5);
            return length;
        });
        std::array<uint8_t, 4100> buffer{static_cast<uint8_t>(reportId)};
        EXPECT_TRUE(device->getInputReport(buffer, static_cast<uint32_t>(0x0700 | length)));
        EXPECT_EQ(buffer[length - 1], 0xA5);
    }

    // Another node's first short answer has its own line.
    io.onIoctl([](unsigned long, std::span<uint8_t>) { return 1; });
    std::array<uint8_t, 16> buffer{2};
    EXPECT_FALSE(other->getInputReport(buffer, 0x0710));
    EXPECT_THAT(debug.text(), HasSubstr(node(1) + " answered input report 0x02 with 1 of its 16 bytes"));
}

TEST_F(HidrawBackendTest, KernelErrorsGiveAFailedExchange) {
    plugCard(0);
    const auto device = backend.open(node(0));
    ASSERT_NE(device, nullptr);
    std::array<uint8_t, 16> buffer{2};
    const std::array<uint8_t, 16> report{2, 0x0E, 0x05};
    // EIO: the card stalled; ENODEV: unplugged mid-update; ETIMEDOUT: the
    // kernel's control timeout.
    for (const int error : {EIO, ENODEV, ETIMEDOUT, EPIPE}) {
        SCOPED_TRACE(error);
        io.onIoctl([error](unsigned long, std::span<uint8_t>) { return -error; });
        io.onWrite([error](std::span<const uint8_t>) { return static_cast<ssize_t>(-error); });
        EXPECT_FALSE(device->getInputReport(buffer, 0x0310));
        EXPECT_FALSE(device->setOutputReport(report));
    }
    io.onWrite([](std::span<const uint8_t> bytes) { return static_cast<ssize_t>(bytes.size() - 1); });
    EXPECT_FALSE(device->setOutputReport(report)) << "a short write fails";
    io.onWrite(nullptr);
    EXPECT_TRUE(device->setOutputReport(report));
    EXPECT_EQ(io.writes().back(), std::vector<uint8_t>(report.begin(), report.end()));
    EXPECT_EQ(debug.text(), "") << "plain failures are left to the caller to report";
}

TEST_F(HidrawBackendTest, AKernelWithoutTheInputRequestFailsWithOneLogLine) {
    plugCard(0);
    const auto device = backend.open(node(0));
    std::array<uint8_t, 16> buffer{2};
    // Kernels before 5.11 refuse the request as unknown.
    io.onIoctl([](unsigned long, std::span<uint8_t>) { return -EINVAL; });
    EXPECT_FALSE(device->getInputReport(buffer, 0x0310));
    io.onIoctl([](unsigned long, std::span<uint8_t>) { return -ENOTTY; });
    EXPECT_FALSE(device->getInputReport(buffer, 0x0310));
    const std::string logged = debug.text();
    EXPECT_THAT(logged, HasSubstr("HIDIOCGINPUT needs Linux 5.11"));
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
}

TEST_F(HidrawBackendTest, NodesThatCannotBeOpened) {
    plugCard(0);
    io.failOpen(node(0), ENOENT);
    EXPECT_EQ(backend.open(node(0)), nullptr);
    EXPECT_EQ(backend.open((tree.dev() / "hidraw7").string()), nullptr) << "no such node in sysfs";
    EXPECT_EQ(backend.open((tree.dev() / "tty0").string()), nullptr);
    EXPECT_EQ(debug.text(), "");
}

// On a desktop the keyboard's node is root's and a game pad's the user's:
// selecting the card opens neither, and says nothing about them.
TEST_F(HidrawBackendTest, TheSearchOpensOnlyTheNodesOfTheWantedIds) {
    plugOther(0, 1, 0x046D, 0xC31C);
    plugOther(1, 2, 0x045E, 0x028E);
    plugCard(2, {.serial = "SIM00001"}, 3);
    io.failOpen(node(0), EACCES);
    EXPECT_EQ(searchFor("SIM00001"), 2u);
    EXPECT_THAT(io.openPaths(), ElementsAre(node(2)));
    EXPECT_EQ(debug.text(), "");

    // The card's own node refused for permission still says so; the
    // keyboard's never does.
    io.failOpen(node(2), EACCES);
    EXPECT_EQ(searchFor("SIM00001"), VideoConsoleCore::kNoHidIndex);
    EXPECT_EQ(debug.text(), fmt::format("No permission to open {}: install the udev rule \"70-telvoran.rules\" (see "
                                        "the README) and plug the card in again.\n",
                                        node(2)));
}

// A Bluetooth HID device under a USB adapter has the adapter above it in
// sysfs, but not as its own USB device: no version, no serial from there.
TEST_F(HidrawBackendTest, OnlyAHidDeviceOnUsbHasAUsbDevice) {
    plugOther(0, 1, 0xABCD, 0x2700, "0005");
    plugOther(1, 2, 0xABCD, 0x2700, "0003");
    for (const auto& [number, version, serial] :
         {std::tuple{0u, 0x0000, std::optional<std::u16string>{}},
          std::tuple{1u, 0x0100, std::optional<std::u16string>{u"SIM00001"}}}) {
        SCOPED_TRACE(number);
        const auto device = backend.open(node(number));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->attributes().vendorId, 0xABCD);
        EXPECT_EQ(device->attributes().versionNumber, version);
        EXPECT_EQ(device->serialNumber(), serial);
    }
}

// The search walks on past a node the user may not open and names the
// rule that opens it, once.
TEST_F(HidrawBackendTest, ANodeWithoutPermissionIsSkippedWithTheRuleToInstall) {
    plugCard(0, {.serial = "SIM00001"}, 1);
    plugCard(1, {.serial = "SIM00002"}, 2);
    io.failOpen(node(0), EACCES);
    telvoran::platform::linux_os::ScopedLinuxDevices devices(tree.roots(), io);

    using namespace VideoConsoleCore;
    for (int search = 0; search < 2; ++search) {
        ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, "SIM00002"));
        std::vector<HidDeviceRecord> records;
        uint32_t count = 0;
        ASSERT_TRUE(findKnownHidDevices(records, count));
        EXPECT_EQ(g_SelectedHidIndex, 1u);
    }
    EXPECT_EQ(debug.text(), fmt::format("No permission to open {}: install the udev rule \"70-telvoran.rules\" (see "
                                        "the README) and plug the card in again.\n",
                                        node(0)));
}

} // namespace

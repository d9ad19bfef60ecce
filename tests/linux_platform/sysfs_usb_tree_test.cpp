// The sysfs USB tree over fake trees laid out like real machines: what the
// scan sees, and the port speed the library works out from the tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "card/usb_instance_id.h"
#include "core/boundary_heap.h"
#include "core/video_console_core.h"
#include "hid/hid_device_search.h"
#include "platform/clock.h"
#include "platform/linux/linux_devices.h"
#include "platform/linux/sysfs_usb_tree.h"
#include "support/fake_device_io.h"
#include "support/fake_sysfs.h"

namespace {

using telvoran::platform::UsbPresentDevice;
using telvoran::platform::linux_os::SysfsUsbTree;
using telvoran::testing::FakeSysfs;
using telvoran::testing::FakeUsbDevice;

FakeUsbDevice card(const std::string& speed) { return FakeUsbDevice{.speed = speed}; }
FakeUsbDevice hub(const std::string& speed) {
    return FakeUsbDevice{.vendorId = 0x05E3, .productId = 0x0626, .speed = speed, .serial = std::nullopt,
                         .product = "USB3.1 Hub", .hubPorts = 4};
}

// A USB 3 controller: its USB 2 root hub (bus 1) and its super-speed root
// hub (bus 2), whose ports share connectors.
void usb3Controller(FakeSysfs& tree) {
    tree.addRootHub(1, "480", 4);
    tree.addRootHub(2, "5000", 4);
    for (unsigned port = 1; port <= 4; ++port) {
        tree.pairPorts("usb1", port, "usb2", port);
    }
}

// An external USB 3 hub on port 3: its USB 2 half "1-3" and its
// super-speed half "2-3", ports paired the same way.
void usb3HubOnPort3(FakeSysfs& tree) {
    usb3Controller(tree);
    tree.plug("usb1", 3, hub("480"));
    tree.plug("usb2", 3, hub("5000"));
    for (unsigned port = 1; port <= 4; ++port) {
        tree.pairPorts("1-3", port, "2-3", port);
    }
}

class PortSpeedTest : public ::testing::Test {
protected:
    uint8_t portSpeedOfTheCard(FakeSysfs& tree) {
        telvoran::platform::linux_os::ScopedLinuxDevices devices(tree.roots(), io);
        VideoConsoleCore::VideoConsoleCoreImp core;
        core.m_vidText = "0xABCD";
        core.m_pidText = "0x2700";
        EXPECT_TRUE(VideoConsoleCore::setHidSearchTarget(0xABCD, 0x2700, "SIM00001"));
        return core.queryUsbPortSpeed();
    }

    telvoran::testing::FakeDeviceIo io;
};

TEST_F(PortSpeedTest, ThePortTheCardSitsOn) {
    struct Row {
        const char* name;
        std::function<void(FakeSysfs&)> build;
        uint8_t expected;
    };
    const std::vector<Row> rows = {
        {"super speed on a super-speed root hub",
         [](FakeSysfs& tree) {
             usb3Controller(tree);
             tree.plug("usb2", 2, card("5000"));
         },
         3},
        {"high speed on a USB 3 port, through its peer",
         [](FakeSysfs& tree) {
             usb3Controller(tree);
             tree.plug("usb1", 2, card("480"));
         },
         3},
        {"super speed behind an external hub",
         [](FakeSysfs& tree) {
             usb3HubOnPort3(tree);
             tree.plug("2-3", 4, card("5000"));
         },
         3},
        {"high speed behind an external USB 3 hub, through the hub port's peer",
         [](FakeSysfs& tree) {
             usb3HubOnPort3(tree);
             tree.plug("1-3", 1, card("480"));
         },
         3},
        {"a USB 2 only controller",
         [](FakeSysfs& tree) {
             tree.addRootHub(1, "480", 2);
             tree.plug("usb1", 1, card("480"));
         },
         2},
        {"a USB 2 hub on a USB 3 port",
         [](FakeSysfs& tree) {
             usb3Controller(tree);
             tree.plug("usb1", 1, hub("480"));
             tree.plug("1-1", 2, card("480"));
         },
         2},
        {"not in the tree",
         [](FakeSysfs& tree) {
             usb3Controller(tree);
             tree.plug("usb1", 1, FakeUsbDevice{.productId = 0x2701});
         },
         0},
        {"no USB at all", [](FakeSysfs&) {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSysfs tree;
        row.build(tree);
        EXPECT_EQ(portSpeedOfTheCard(tree), row.expected);
    }
}

TEST(SysfsUsbTree, PresentDevicesInTheFormTheScanParses) {
    FakeSysfs tree;
    usb3HubOnPort3(tree);
    tree.plug("2-3", 1, FakeUsbDevice{.serial = "SIM00001"});
    tree.plug("usb1", 1, FakeUsbDevice{.productId = 0x2701, .serial = std::nullopt, .product = std::nullopt});
    SysfsUsbTree usb(tree.roots());

    const auto present = usb.presentDevices();
    ASSERT_TRUE(present.has_value());
    std::vector<std::string> ids, keys;
    for (const UsbPresentDevice& device : *present) {
        ids.push_back(device.instanceId);
        keys.push_back(device.driverKey.value_or("?"));
    }
    // Root hubs are not listed; hubs are.
    EXPECT_THAT(ids, ::testing::ElementsAre("USB\\VID_ABCD&PID_2701\\&1-1", "USB\\VID_05E3&PID_0626\\&1-3",
                                            "USB\\VID_05E3&PID_0626\\&2-3", "USB\\VID_ABCD&PID_2700\\SIM00001"));
    EXPECT_THAT(keys, ::testing::ElementsAre("1-1", "1-3", "2-3", "2-3.1"));
    EXPECT_EQ((*present)[3].description, "Simulated HDMI capture card");
    EXPECT_EQ((*present)[0].description, "");

    const auto card = telvoran::card::splitUsbInstanceId((*present)[3].instanceId);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->serial, "SIM00001");
    const auto noSerial = telvoran::card::splitUsbInstanceId((*present)[0].instanceId);
    ASSERT_TRUE(noSerial.has_value());
    EXPECT_EQ(noSerial->serial, "");
}

TEST(SysfsUsbTree, RootHubsInBusOrderWithTheirPortsAndHubs) {
    FakeSysfs tree;
    tree.addRootHub(10, "480", 1);
    usb3HubOnPort3(tree);
    tree.plug("1-3", 2, card("480"));
    SysfsUsbTree usb(tree.roots());

    const auto roots = usb.rootHubs();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[2].ports.size(), 1u) << "bus 10 comes last";
    ASSERT_EQ(roots[0].ports.size(), 4u);
    const auto& hubPort = roots[0].ports[2];
    EXPECT_TRUE(hubPort.connected);
    EXPECT_TRUE(hubPort.isHub);
    EXPECT_EQ(hubPort.driverKey, "1-3");
    ASSERT_EQ(hubPort.ports.size(), 4u);
    const auto& cardPort = hubPort.ports[1];
    EXPECT_TRUE(cardPort.connected);
    EXPECT_EQ(cardPort.connectionSpeed, telvoran::platform::kUsbHighSpeed);
    EXPECT_EQ(cardPort.supportsUsb3, true);
    EXPECT_EQ(cardPort.driverKey, "1-3.2");
    EXPECT_FALSE(hubPort.ports[0].connected);
}

// A machine without USB in sysfs scans fine and finds nothing.
TEST(SysfsUsbTree, NoUsbInSysfsIsAnEmptyListAndAWorkingScan) {
    telvoran::testing::TempFolder empty;
    const telvoran::platform::linux_os::DeviceRoots roots{empty.path() / "sys", empty.path() / "dev"};
    SysfsUsbTree usb(roots);
    const auto present = usb.presentDevices();
    ASSERT_TRUE(present.has_value());
    EXPECT_TRUE(present->empty());
    EXPECT_TRUE(usb.rootHubs().empty());

    telvoran::testing::FakeDeviceIo io;
    telvoran::platform::linux_os::ScopedLinuxDevices devices(roots, io);
    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock useClock(clock);
    VideoConsoleCore::VideoConsoleCoreImp core;
    core.m_initialized = 1;
    core.m_settings = {{"DevIDNum", "1"}, {"DevDrvID0", "VID_ABCD&PID_2700"}};
    DeviceListEntry* list = nullptr;
    uint16_t count = 7;
    EXPECT_TRUE(core.scanDeviceList(&list, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
}

} // namespace

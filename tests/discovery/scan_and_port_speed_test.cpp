#include <gtest/gtest.h>

#include "backends/backend_choice.h"
#include "card/usb_instance_id.h"
#include "core/boundary_heap.h"
#include "hid/hid_device_search.h"
#include "sim/sim_usb_tree.h"
#include "discovery_cards.h"
#include "support/debug_capture.h"
#include "support/sim_card_fixture.h"

using telvoran::sim::SimBus;
using telvoran::sim::SimCardConfig;
using telvoran::testing::cardConfig;
using telvoran::testing::DebugCapture;

namespace {

struct ScanResult {
    bool ok = false;
    std::vector<std::array<std::string, 4>> entries;
};

struct CallbackSeen {
    bool called = false;
    bool listWasNull = false;
    uint16_t count = 0;
    std::vector<std::string> serials;
};
CallbackSeen g_callbackSeen;

void scanCallback(DeviceListEntry* list, uint16_t count) {
    g_callbackSeen.called = true;
    g_callbackSeen.listWasNull = list == nullptr;
    g_callbackSeen.count = count;
    for (uint16_t i = 0; list != nullptr && i < count; ++i) {
        g_callbackSeen.serials.emplace_back(list[i].serialNumber);
    }
}

class ScanTest : public telvoran::testing::SimCardTest {
protected:
    void SetUp() override {
        core.m_initialized = 1;
        core.m_settings = {{"DevIDNum", "2"}, {"DevDrvID0", "VID_abcd&PID_2700"}, {"DevDrvID1", "VID_ABCD&PID_2701"}};
        g_callbackSeen = {};
    }
    void TearDown() override {
        telvoran::sim::SimUsbTree::setListingFails(false);
        SimCardTest::TearDown();
    }

    ScanResult scan() {
        DeviceListEntry* list = nullptr;
        uint16_t count = 0;
        ScanResult result;
        result.ok = core.scanDeviceList(&list, &count);
        for (uint16_t i = 0; i < count; ++i) {
            result.entries.push_back(
                {list[i].deviceName, list[i].serialNumber, list[i].productIdText, list[i].vendorIdText});
        }
        EXPECT_TRUE(core.Free_DeviceList(&list, &count));
        return result;
    }
};

TEST_F(ScanTest, NoCardGivesAnEmptyListAndTheSingularText) {
    DebugCapture debug;
    core.Open_CB_Scan_DeviceList(&scanCallback);
    DeviceListEntry* list = reinterpret_cast<DeviceListEntry*>(0x1);
    uint16_t count = 7;
    ASSERT_TRUE(core.scanDeviceList(&list, &count));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(core.m_scanned, 1);
    EXPECT_EQ(core.m_devicesFound, 0);
    EXPECT_TRUE(g_callbackSeen.called);
    EXPECT_TRUE(g_callbackSeen.listWasNull);
    EXPECT_EQ(debug.text(), "Scan Device is completed, 0 device is found.\n" + std::string(46, '-') + "\n");
}

TEST_F(ScanTest, SupportedCardsAreListedAndTheCallbackGetsItsOwnCopy) {
    SimBus::instance().attach(cardConfig(0x2700, "SN123"));
    SimBus::instance().attach(cardConfig(0x2701, "SN456"));
    SimBus::instance().attach(cardConfig(0x2702, "SN789"));  // not supported
    core.Open_CB_Scan_DeviceList(&scanCallback);
    DebugCapture debug;
    const ScanResult result = scan();
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0], (std::array<std::string, 4>{"Orvalt capture", "SN123", "2700", "ABCD"}));
    EXPECT_EQ(result.entries[1][1], "SN456");
    EXPECT_EQ(g_callbackSeen.count, 2);
    EXPECT_EQ(g_callbackSeen.serials, (std::vector<std::string>{"SN123", "SN456"}));
    EXPECT_EQ(debug.text(), "Start to read No.1 Device information.\nStart to read No.2 Device information.\n"
                            "Scan Device is completed, 2 devices are found.\n" +
                                std::string(46, '-') + "\n");
    EXPECT_EQ(core.m_devicesFound, 1);
}

// The enumeration sleeps before each look, the last one finding no device:
// N + 1 sleeps of 2 ms for N present devices, between 5 ms before and 2 ms
// after.
TEST_F(ScanTest, SleepsOncePerLookAtThePresentDevices) {
    SimBus::instance().attach(cardConfig(0x2700, "SLEEP1"));
    SimBus::instance().attach(cardConfig(0x2702, "SLEEP2"));
    const auto present = telvoran::backends::usbTreeBackend().presentDevices();
    ASSERT_TRUE(present);
    const auto before = clock.elapsed();
    ASSERT_TRUE(scan().ok);
    const auto looks = static_cast<int64_t>(present->size()) + 1;
    EXPECT_EQ(clock.elapsed() - before, std::chrono::milliseconds(5 + 2 * looks + 2));
}

TEST_F(ScanTest, DeviceCountSettingVariants) {
    SimBus::instance().attach(cardConfig(0x2700, "SN1"));
    const std::pair<const char*, size_t> cases[] = {
        {nullptr, 0}, {"0", 0}, {"-3", 0}, {"x", 0}, {"1", 1}, {"1junk", 1}, {"99999999999", 0}, {"70000", 1},
    };
    for (const auto& [value, expected] : cases) {
        if (value == nullptr) {
            core.m_settings.erase("DevIDNum");
        } else {
            core.m_settings["DevIDNum"] = value;
        }
        EXPECT_EQ(scan().entries.size(), expected) << (value ? value : "(absent)");
    }
}

TEST_F(ScanTest, MalformedEntriesListNothingAndDuplicatesListTwice) {
    SimBus::instance().attach(cardConfig(0x2700, "SN1"));
    core.m_settings = {{"DevIDNum", "4"},
                       {"DevDrvID0", "VID_ABCD"},
                       {"DevDrvID1", "PID_2700&VID_AB"},
                       {"DevDrvID2", "VID_ABCD&PID_2700"},
                       {"DevDrvID3", "VID_ABCD&PID_2700"}};
    EXPECT_EQ(scan().entries.size(), 2u);
}

TEST_F(ScanTest, ScanNeitherTouchesTheSelectionNorFailsSilently) {
    SimBus::instance().attach(cardConfig(0x2700, "SN1"));
    core.m_pidText = "0x2701";
    VideoConsoleCore::g_SelectedPid = 0x2701;
    scan();
    EXPECT_EQ(core.m_pidText, "0x2701");
    EXPECT_EQ(VideoConsoleCore::g_SelectedPid, 0x2701);

    telvoran::sim::SimUsbTree::setListingFails(true);
    core.m_scanned = 0;
    EXPECT_FALSE(scan().ok);
    EXPECT_EQ(core.m_scanned, 0);
}

TEST_F(ScanTest, RefusedBeforeInit) {
    DebugCapture debug;
    core.m_initialized = 0;
    uint16_t count = 9;
    EXPECT_FALSE(core.scanDeviceList(nullptr, &count));
    EXPECT_EQ(count, 9);
    EXPECT_EQ(debug.text(), "Please Initialization First!  ->  KOVRSDK_Init()\n");
}

TEST(UsbInstanceId, SplitsAndRefuses) {
    const auto parts = telvoran::card::splitUsbInstanceId("USB\\VID_ABCD&PID_2700\\SN123&4");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->vendorText, "ABCD");
    EXPECT_EQ(parts->productText, "2700");
    EXPECT_EQ(parts->serial, "SN123");
    for (const char* bad : {"USB\\VID_ABCD&PID_2700&MI_00\\7&1", "USB\\VID_AB&PID_2700\\S", "USB\\VID_ABCD",
                            "HID\\VID_ABCD&PID_2700\\S", "USB\\VID_ABCD&PID_27000\\S", "USB\\VID_ABCD&PID_2700",
                            "", "USB\\VID_ABCD&XID_2700\\S"}) {
        EXPECT_FALSE(telvoran::card::splitUsbInstanceId(bad)) << bad;
    }
}

struct USBTypeSeen {
    int calls = 0;
    uint8_t usbType = 0;
    bool textsNull = true;
};
USBTypeSeen g_usbTypeSeen;

bool usbTypeCallback(DeviceStateInfo* record) {
    ++g_usbTypeSeen.calls;
    g_usbTypeSeen.usbType = record->usbType;
    g_usbTypeSeen.textsNull = !record->usbFwText && !record->mcuFwText && !record->info && !record->detail;
    return true;
}

class PortSpeedTest : public telvoran::testing::SimCardTest {
protected:
    void selectIdentity(const telvoran::sim::SimCard& card) {
        core.m_initialized = 1;
        core.m_deviceSelected = 1;
        core.m_vidText = fmt::format("0x{:04X}", card.identity().vendorId);
        core.m_pidText = fmt::format("0x{:04x}", card.identity().productId);
        ASSERT_TRUE(VideoConsoleCore::setHidSearchTarget(card.identity().vendorId, card.identity().productId,
                                                         card.identity().serial));
    }
};

TEST_F(PortSpeedTest, PortKindDecidesAndHubsAreWalked) {
    struct Case {
        bool onUsb3Port;
        telvoran::sim::UsbPortSpeed speed;
        bool behindHub;
        uint8_t expected;
    };
    using Speed = telvoran::sim::UsbPortSpeed;
    const Case cases[] = {
        {true, Speed::Super, false, 3}, {true, Speed::High, false, 3},
        {false, Speed::High, false, 2}, {false, Speed::Full, false, 2},
        {false, Speed::High, true, 2},  {true, Speed::Super, true, 3},
    };
    for (const Case& c : cases) {
        SimCardConfig config = cardConfig(0x2700, "PORT1");
        config.identity.onUsb3Port = c.onUsb3Port;
        config.identity.portSpeed = c.speed;
        config.identity.behindHub = c.behindHub;
        SimBus::instance().attach(cardConfig(0x2700, "OTHER"));
        auto card = SimBus::instance().attach(config);
        selectIdentity(*card);
        core.m_usbType = 0;
        EXPECT_EQ(core.Get_Device_USBType(), c.expected) << c.onUsb3Port << ' ' << int(c.speed) << ' ' << c.behindHub;
        SimBus::instance().detachAll();
    }
}

TEST_F(PortSpeedTest, CachedUnlessZeroAndReportedEveryCall) {
    auto card = SimBus::instance().attach(cardConfig(0x2700, "CACHE"));
    selectIdentity(*card);
    core.Open_CB_Device_StateInfo(&usbTypeCallback);
    g_usbTypeSeen = {};
    EXPECT_EQ(core.Get_Device_USBType(), 3);
    SimBus::instance().detach(card);
    EXPECT_EQ(core.Get_Device_USBType(), 3);  // cached, not searched again
    EXPECT_EQ(g_usbTypeSeen.calls, 2);
    EXPECT_EQ(g_usbTypeSeen.usbType, 3);
    EXPECT_TRUE(g_usbTypeSeen.textsNull);

    core.m_usbType = 0;  // as a new selection leaves it
    EXPECT_EQ(core.Get_Device_USBType(), 0);  // the card vanished
    auto again = SimBus::instance().attach(cardConfig(0x2700, "CACHE"));
    EXPECT_EQ(core.Get_Device_USBType(), 3);  // 0 was not remembered
}

TEST_F(PortSpeedTest, SerialMustMatchExactlyAndGuardsRefuse) {
    auto card = SimBus::instance().attach(cardConfig(0x2700, "ABC1"));
    selectIdentity(*card);
    ASSERT_TRUE(VideoConsoleCore::setHidSearchTarget(0xABCD, 0x2700, "ABC"));
    EXPECT_EQ(core.Get_Device_USBType(), 0);

    DebugCapture debug;
    core.Open_CB_Device_StateInfo(&usbTypeCallback);
    g_usbTypeSeen = {};
    core.m_deviceSelected = 0;
    EXPECT_EQ(core.Get_Device_USBType(), 0);
    core.m_initialized = 0;
    EXPECT_EQ(core.Get_Device_USBType(), 0);
    EXPECT_EQ(g_usbTypeSeen.calls, 0);
    EXPECT_EQ(debug.text(), "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"
                            "Please Initialization First!  ->  KOVRSDK_Init()\n");
}

} // namespace

// The updater's read path, through the exported functions only: start the
// library, register the callbacks, scan, select each supported card, read
// its HDMI information, port type and microcontroller version, free.
#include <gtest/gtest.h>

#include "sim/sim_bus.h"
#include "support/temp_folder.h"
#include "telvoran/telvoran.h"

namespace {

// Filled by onDeviceState with each info text and each nonzero USB type, in the order the library
// reports them.
std::vector<std::string> g_infoTexts;
std::vector<uint8_t> g_usbTypes;

bool onDeviceState(DeviceStateInfo* record) {
    if (record->info != nullptr) {
        g_infoTexts.emplace_back(record->info);
    }
    // A zero USB type is skipped, so g_usbTypes holds only the records that carried one.
    if (record->usbType != 0) {
        g_usbTypes.push_back(record->usbType);
    }
    return true;
}

bool onUpdateState(DevFwUpdateStateInfo*) { return true; }

TEST(ReadPath, UpdaterReadsEverySupportedCard) {
    telvoran::testing::TempFolder folder;
    telvoran::testing::CurrentFolder inFolder(folder.path());
    folder.write("setting.cfg",
                 "DevIDNum=2\nDevDrvID0=VID_ABCD&PID_2700\nDevDrvID1=VID_ABCD&PID_2701\nEnableLocalLogging=0\n");

    using telvoran::sim::SimBus;
    telvoran::sim::SimCardConfig tarn;
    tarn.identity.serial = "TARN1";
    tarn.answers.hdmiInfo = std::vector<uint8_t>(24, 0);
    // Byte 1 is 0xAB so the hex dump in the HDMI text begins "00 ab 00", which shows the bytes
    // come from this card.
    tarn.answers.hdmiInfo[1] = 0xAB;
    telvoran::sim::SimCardConfig pell;
    pell.identity.productId = 0x2701;
    pell.identity.serial = "PELL1";
    // Off a USB 3 port, so this card's read USB type is expected to be 2, against tarn's 3.
    pell.identity.onUsb3Port = false;
    // These version bytes are expected to read back as "0d.04.80.0002ff".
    pell.microcontroller->firmware = {0x0D, 0x04, {0x80, 0x00, 0x02, 0xFF}};
    telvoran::sim::SimCardConfig other;
    other.identity.productId = 0x1234;
    other.identity.serial = "OTHER";
    ASSERT_TRUE(SimBus::instance().attach(tarn));
    ASSERT_TRUE(SimBus::instance().attach(pell));
    ASSERT_TRUE(SimBus::instance().attach(other));

    const std::u16string settings = (folder.path() / "setting.cfg").u16string();
    ASSERT_TRUE(KOVRSDK_Init(settings.c_str()));
    ASSERT_EQ(KOVRSDK_Open_CB_Device_StateInfo(&onDeviceState), 1);
    ASSERT_EQ(KOVRSDK_Open_CB_DevFwUpdate_StateInfo(&onUpdateState), 1);

    DeviceListEntry* list = nullptr;
    uint16_t count = 0;
    ASSERT_TRUE(KOVRSDK_Scan_DeviceList(&list, &count));
    // Three cards attached, two found: the one with product ID 0x1234 matches neither DevDrvID
    // entry in the settings.
    ASSERT_EQ(count, 2);

    struct Seen {
        std::string hdmi;
        uint8_t usbType;
        std::string mcuVersion;
    };
    std::vector<Seen> seen;
    for (uint16_t i = 0; i < count; ++i) {
        ASSERT_TRUE(KOVRSDK_Select_Device(&list[i])) << list[i].serialNumber;
        // Cleared for each card, so the single text expected is this card's HDMI information.
        g_infoTexts.clear();
        ASSERT_TRUE(KOVRSDK_Get_HDMI_Info());
        ASSERT_EQ(g_infoTexts.size(), 1u);
        const uint8_t usbType = KOVRSDK_Get_Device_USBType();
        char* version = KOVRSDK_Get_MCU_FW_Ver();
        ASSERT_NE(version, nullptr);
        seen.push_back({g_infoTexts[0], usbType, version});
        EXPECT_TRUE(KOVRSDK_Free_PeCHAR(&version));
        // Freeing the version text also sets the caller's pointer to null.
        EXPECT_EQ(version, nullptr);
    }
    EXPECT_TRUE(KOVRSDK_Free_DeviceList(&list, &count));
    // Freeing the list likewise nulls the caller's pointer.
    EXPECT_EQ(list, nullptr);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].hdmi.starts_with("[HDMI_info] 00 ab 00"));
    // 83 = 11 characters of "[HDMI_info]" plus 24 bytes at 3 characters each (" xx").
    EXPECT_EQ(seen[0].hdmi.size(), 83u);
    EXPECT_EQ(seen[0].usbType, 3);
    EXPECT_EQ(seen[0].mcuVersion, "0e.07.80.0202ff");
    EXPECT_EQ(seen[1].usbType, 2);
    EXPECT_EQ(seen[1].mcuVersion, "0d.04.80.0002ff");
    // Each card's reads also sent a device record carrying its USB type, in selection order.
    EXPECT_EQ(g_usbTypes, (std::vector<uint8_t>{3, 2}));
    // Removes the cards from the shared SimBus instance so they do not remain attached for later
    // tests.
    SimBus::instance().detachAll();
}

} // namespace

#include <gtest/gtest.h>

#include <cstring>

#include "core/boundary_heap.h"
#include "core/video_console_core.h"
#include "support/debug_capture.h"
#include "telvoran/telvoran.h"

using telvoran::testing::DebugCapture;
using VideoConsoleCore::VideoConsoleCoreImp;

namespace {

TEST(Guards, TextsByteForByteWhileConsoleIsOn) {
    DebugCapture debug;
    VideoConsoleCoreImp core;
    core.m_updateState = VideoConsoleCore::kUpdating;
    EXPECT_FALSE(core.guardInitialized());
    EXPECT_FALSE(core.guardScanned());
    EXPECT_FALSE(core.guardSelected());
    EXPECT_FALSE(core.guardNotUpdating("You are already updating!\n"));
    EXPECT_EQ(debug.text(),
              "Please Initialization First!  ->  KOVRSDK_Init()\n"
              "Please Scan Device First!     ->  KOVRSDK_Scan_DeviceList()\n"
              "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"
              "You are already updating!\n");
}

TEST(Guards, SilentWhileConsoleIsOffAndPassWhenSatisfied) {
    DebugCapture debug;
    VideoConsoleCoreImp core;
    core.Switch_Console_Logging_Mode(0);
    EXPECT_FALSE(core.guardInitialized());
    EXPECT_EQ(debug.text(), "");

    core.Switch_Console_Logging_Mode(2);
    EXPECT_EQ(core.m_consoleLogging, 1);
    core.m_initialized = core.m_scanned = core.m_deviceSelected = 1;
    core.m_updateState = VideoConsoleCore::kIdle;
    EXPECT_TRUE(core.guardInitialized());
    EXPECT_TRUE(core.guardScanned());
    EXPECT_TRUE(core.guardSelected());
    EXPECT_TRUE(core.guardNotUpdating("You are already updating!\n"));
    EXPECT_EQ(debug.text(), "");
}

TEST(UpdateState, OnlyStateThreeCountsAsUpdating) {
    VideoConsoleCoreImp core;
    for (uint32_t state : {0u, 2u, 3u}) {
        core.m_updateState = state;
        EXPECT_EQ(core.Check_IsFirmwareUpdating(), state == 3) << state;
    }
}

TEST(FreeFunctions, TextsAreReleasedAndNulled) {
    char* text = telvoran::newHeapText("0e.07.80.0202ff");
    EXPECT_TRUE(KOVRSDK_Free_PeCHAR(&text));
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(KOVRSDK_Free_PeCHAR(&text));
    EXPECT_TRUE(KOVRSDK_Free_PeCHAR(nullptr));
}

TEST(FreeFunctions, ListsAreReleasedByTheirRecordedCount) {
    DeviceListEntry* list = telvoran::newDeviceList(2);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 2; ++i) {
        list[i].deviceName = telvoran::newHeapText("card");
        list[i].serialNumber = telvoran::newHeapText("0001");
        list[i].productIdText = telvoran::newHeapText("2700");
        list[i].vendorIdText = nullptr;
    }
    // A count larger than the list must not send the release past its end.
    uint16_t count = 50;
    EXPECT_TRUE(KOVRSDK_Free_DeviceList(&list, &count));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
}

TEST(FreeFunctions, UnknownOrNullListsAreLeftAlone) {
    DeviceListEntry notOurs[1] = {};
    DeviceListEntry* list = notOurs;
    uint16_t count = 1;
    EXPECT_TRUE(KOVRSDK_Free_DeviceList(&list, &count));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);

    list = nullptr;
    count = 5;
    EXPECT_TRUE(KOVRSDK_Free_DeviceList(&list, &count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(KOVRSDK_Free_DeviceList(nullptr, &count));
    EXPECT_TRUE(KOVRSDK_Free_DeviceList(&list, nullptr));
}

bool countingDeviceCallback(DeviceStateInfo*) { return true; }
bool otherDeviceCallback(DeviceStateInfo*) { return false; }

TEST(CallbackExports, OpenAndCloseFollowTheOpenedMark) {
    using VideoConsoleCore::g_VideoConsoleCore;
    EXPECT_EQ(KOVRSDK_Close_CB_Device_StateInfo(), 0);
    EXPECT_EQ(KOVRSDK_Open_CB_Device_StateInfo(&countingDeviceCallback), 1);
    EXPECT_EQ(KOVRSDK_Open_CB_Device_StateInfo(&otherDeviceCallback), 0);
    EXPECT_EQ(g_VideoConsoleCore.m_cbDeviceStateInfo.load(), &countingDeviceCallback);
    EXPECT_EQ(KOVRSDK_Close_CB_Device_StateInfo(), 1);
    EXPECT_EQ(KOVRSDK_Close_CB_Device_StateInfo(), 0);
    // Closing keeps the callback until another one is opened.
    EXPECT_EQ(g_VideoConsoleCore.m_cbDeviceStateInfo.load(), &countingDeviceCallback);
    EXPECT_EQ(KOVRSDK_Open_CB_Device_StateInfo(&otherDeviceCallback), 1);
    EXPECT_EQ(g_VideoConsoleCore.m_cbDeviceStateInfo.load(), &otherDeviceCallback);
    EXPECT_EQ(KOVRSDK_Close_CB_Device_StateInfo(), 1);

    EXPECT_EQ(KOVRSDK_Close_CB_Scan_DeviceList(), 0);
    EXPECT_EQ(KOVRSDK_Open_CB_Scan_DeviceList(nullptr), 1);
    EXPECT_EQ(KOVRSDK_Close_CB_Scan_DeviceList(), 1);
    EXPECT_EQ(KOVRSDK_Close_CB_DevFwUpdate_StateInfo(), 0);
    EXPECT_EQ(KOVRSDK_Open_CB_DevFwUpdate_StateInfo(nullptr), 1);
    EXPECT_EQ(KOVRSDK_Close_CB_DevFwUpdate_StateInfo(), 1);
}

TEST(Exports, NullPathsAreRefusedWithALineAndPropertyManagerIsNull) {
    DebugCapture debug;
    EXPECT_FALSE(KOVRSDK_Init(nullptr));
    EXPECT_EQ(debug.text(), "KOVRSDK_Init: the settings path is null; the library is not started.\n");
    debug.clear();
    const char16_t loneSurrogate[] = {0xD800, 0};
    EXPECT_FALSE(KOVRSDK_Init(loneSurrogate));
    EXPECT_EQ(debug.text(), "KOVRSDK_Init: the settings path is not valid UTF-16; the library is not started.\n");
    EXPECT_EQ(VideoConsoleCore::g_VideoConsoleCore.m_initialized, 0);
    EXPECT_EQ(GetPropertyManagerWin_Export(), nullptr);
    EXPECT_EQ(KOVRSDK_Check_IsFirmwareUpdating(), 0);
    EXPECT_EQ(VideoConsoleCore::VideoConsoleCoreImp::getInstance(), &VideoConsoleCore::g_VideoConsoleCore);
}

struct SeenRecord {
    bool called = false;
    bool onlyInfo = false;
    std::string info;
};
SeenRecord g_seen;

bool recordingCallback(DeviceStateInfo* record) {
    g_seen.called = true;
    g_seen.info = record->info ? record->info : "";
    g_seen.onlyInfo = record->usbFwText == nullptr && record->mcuFwText == nullptr && record->detail == nullptr &&
                      record->usbType == 0 && record->videoWidth == 0;
    return true;
}

bool throwingCallback(DevFwUpdateStateInfo*) { throw std::runtime_error("caller's fault"); }

TEST(CallbackReports, RecordCarriesOnlyItsFields) {
    VideoConsoleCoreImp core;
    core.reportDeviceState({.info = "[HDMI_info] 00"});
    EXPECT_FALSE(g_seen.called);  // nothing registered: nothing called

    core.Open_CB_Device_StateInfo(&recordingCallback);
    core.reportDeviceState({.info = "[HDMI_info] 00"});
    EXPECT_TRUE(g_seen.called);
    EXPECT_TRUE(g_seen.onlyInfo);
    EXPECT_EQ(g_seen.info, "[HDMI_info] 00");
}

TEST(CallbackReports, AThrowingCallbackDoesNotEscape) {
    VideoConsoleCoreImp core;
    core.Open_CB_DevFwUpdate_StateInfo(&throwingCallback);
    EXPECT_NO_THROW(core.reportFwUpdateState({.status = "Updating", .percent = 1.0f}));
}

TEST(ByteSwap, ReversesTheFourBytes) {
    EXPECT_EQ(VideoConsoleCore::byteSwap32(0x11223344u), 0x44332211u);
    EXPECT_STREQ(VideoConsoleCore::PixelFormatNames[3], "RGB32");
}

} // namespace

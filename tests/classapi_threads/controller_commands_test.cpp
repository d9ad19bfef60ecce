#include <gtest/gtest.h>

#include <functional>

#include "controller_fixture.h"
#include "support/restricted_child.h"

using namespace VideoConsoleCore;
using telvoran::testing::ControllerTest;

namespace {

using Bytes = std::vector<uint8_t>;
using RegisterWrites = std::vector<std::pair<uint8_t, Bytes>>;

using telvoran::testing::ignoreRecord;

TEST(ControllerBeforeInit, EveryHandlerRefusesAndNothingReachesACard) {
    ToolCoreControllerImp controller;
    AudioControl audio{};
    LightCommand light{};
    FwUpdateCommand update;
    DiagnosticCommand diagnostic;
    SelectDeviceCommand select;
    // A handler that reached for the missing core object would crash: each
    // runs in a child process, whose exit code is the handler's result.
    const std::vector<std::pair<const char*, std::function<bool()>>> handlers = {
        {"parseAudioControl", [&] { return controller.parseAudioControl(&audio); }},
        {"parseLightControl", [&] { return controller.parseLightControl(&light); }},
        {"parseFirmwareUpdate", [&] { return controller.parseFirmwareUpdate(&update); }},
        {"parseDiagnostic", [&] { return controller.parseDiagnostic(&diagnostic); }},
        {"parseSelectDevice", [&] { return controller.parseSelectDevice(&select); }},
        {"clearOldDeviceBuffer", [&] { return controller.clearOldDeviceBuffer(); }},
        {"cb_GetAudioInfo",
         [&] {
             controller.cb_GetAudioInfo();
             return false;
         }},
        {"cb_GetFirmwareInfo",
         [&] {
             controller.cb_GetFirmwareInfo();
             return false;
         }},
    };
    for (const auto& [name, handler] : handlers) {
        EXPECT_EQ(telvoran::testing::runInRestrictedChild({}, [&] { return handler() ? 1 : 0; }), 0) << name;
    }
    EXPECT_EQ(controller.readFirmwareUpdate(), "");
    EXPECT_EQ(controller.updateFirmwareUpdate(), -1);
    for (int command = 0; command <= 5; ++command) {
        EXPECT_FALSE(controller.runCommand(command, &audio, nullptr)) << command;
    }
    EXPECT_EQ(controller.CB_RegisterAudioInfo(&ignoreRecord), -1);
    EXPECT_EQ(controller.CB_RegisterLightInfo(&ignoreRecord), -1);
    EXPECT_EQ(controller.CB_RegisterDiagnosticInfo(&ignoreRecord), -1);
    EXPECT_EQ(controller.CB_RegisterFirmwareUpdateInfo(&ignoreRecord), -1);
    // Without a core object start changes nothing.
    EXPECT_EQ(controller.start(), -1);
    EXPECT_EQ(controller.controllerState(), kControllerInitialised);
    EXPECT_EQ(controller.record(), nullptr);
    EXPECT_EQ(controller.dumpDiagnosticLog(), 1);
    EXPECT_EQ(controller.exit(), 1);
}

TEST_F(ControllerTest, NullRecordsAreRefused) {
    EXPECT_FALSE(controller.parseAudioControl(nullptr));
    EXPECT_FALSE(controller.parseLightControl(nullptr));
    EXPECT_FALSE(controller.parseFirmwareUpdate(nullptr));
    EXPECT_FALSE(controller.parseDiagnostic(nullptr));
    EXPECT_FALSE(controller.parseSelectDevice(nullptr));
    core.m_deviceMap.emplace(nullptr, Bytes{});
    for (int command = 0; command <= 4; ++command) {
        EXPECT_TRUE(controller.runCommand(command, nullptr, nullptr)) << command;
    }
    core.m_deviceMap.clear();
    EXPECT_TRUE(mcuWrites().empty());
}

TEST_F(ControllerTest, RunCommandDispatchesOnlyWhenStartedAndACardIsKnown) {
    AudioControl audio{};
    audio.auxInVolume = 11;
    // The device map is empty: commands are refused, diagnostics still run.
    EXPECT_FALSE(controller.runCommand(kAudioControlCommand, &audio, nullptr));
    EXPECT_TRUE(mcuWrites().empty());
    DiagnosticCommand diagnostic;
    diagnostic.dumpFolder = u"dumps";
    EXPECT_FALSE(controller.runCommand(kDiagnosticCommand, &diagnostic, nullptr));
    EXPECT_EQ(core.m_diagnosticFolder, "dumps");

    DeviceInfo known;
    core.m_deviceMap.emplace(&known, Bytes(240));
    diagnostic.dumpFolder = u"other";
    EXPECT_TRUE(controller.runCommand(kDiagnosticCommand, &diagnostic, nullptr));
    EXPECT_EQ(core.m_diagnosticFolder, "other");
    EXPECT_FALSE(controller.runCommand(5, &audio, nullptr));

    // Before start, and after exit, a known card makes every command a
    // success that does nothing.
    EXPECT_EQ(controller.exit(), 1);
    diagnostic.dumpFolder = u"unused";
    EXPECT_TRUE(controller.runCommand(kDiagnosticCommand, &diagnostic, nullptr));
    EXPECT_EQ(controller.init(), 0);
    EXPECT_TRUE(controller.runCommand(kAudioControlCommand, &audio, nullptr));
    EXPECT_EQ(core.m_diagnosticFolder, "other");
    EXPECT_TRUE(mcuWrites().empty());
    core.m_deviceMap.clear();
}

std::vector<std::string> deviceInfoTexts;
bool recordDeviceInfo(void* record) {
    const auto* info = static_cast<const DeviceStateInfo*>(record);
    deviceInfoTexts.emplace_back(info->mcuFwText != nullptr ? info->mcuFwText : "(null)");
    return true;
}

std::vector<std::string> updateTexts;
bool recordUpdateInfo(void* record) {
    const auto* info = static_cast<const DevFwUpdateStateInfo*>(record);
    updateTexts.emplace_back(info->status != nullptr ? info->status : "(null)");
    return true;
}

TEST_F(ControllerTest, DeviceAndUpdateCallbacksAreReallyCalled) {
    core.m_cbDevFwUpdateStateInfo = nullptr;
    deviceInfoTexts.clear();
    updateTexts.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(controller.CB_RegisterDeviceInfo(&recordDeviceInfo), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[unmanaged] got callback address, calling it...\n");
    EXPECT_EQ(controller.CB_RegisterFirmwareUpdateInfo(&recordUpdateInfo), 1);
    EXPECT_EQ(controller.CB_RegisterFirmwareUpdateInfo(&ignoreRecord), -1);

    core.getMcuFwVersion();
    ASSERT_EQ(deviceInfoTexts.size(), 1u);
    EXPECT_EQ(deviceInfoTexts[0].size(), 15u);

    ASSERT_TRUE(accept(writeImage(telvoran::testing::mcuImage(0x900))));
    EXPECT_EQ(controller.updateFirmwareUpdate(), 1);
    waitForUpdateEnd();
    ASSERT_FALSE(updateTexts.empty());
    EXPECT_EQ(updateTexts.back(), "UpdateCompleted");
    core.m_cbDeviceStateInfo = nullptr;
    core.m_cbDevFwUpdateStateInfo = nullptr;
}

} // namespace

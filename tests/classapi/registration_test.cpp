#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "classapi/tool_core_controller.h"
#include "core/video_console_core.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"

using namespace VideoConsoleCore;
using telvoran::testing::CurrentFolder;
using telvoran::testing::TempFolder;

namespace {

std::vector<int> calls;
bool firstCallback(void*) {
    calls.push_back(1);
    return true;
}
bool secondCallback(void*) {
    calls.push_back(2);
    return true;
}

// One kind of registration: how to register, and which of the two callbacks
// the core object then calls (0 for none).
struct Kind {
    const char* name;
    int (ToolCoreControllerImp::*registration)(ToolCoreCallback);
    std::function<int(VideoConsoleCoreImp&)> calledCallback;
};

// The callback a stored pointer is, for the slots the controller fills
// with the caller's function itself.
int storedIn(const std::atomic<void*>& slot) {
    const void* stored = slot.load();
    return stored == reinterpret_cast<void*>(&firstCallback)    ? 1
           : stored == reinterpret_cast<void*>(&secondCallback) ? 2
           : stored == nullptr                                  ? 0
                                                                : -1;
}

// The callback the core object's report reaches.
template <typename Report>
int reached(const Report& report) {
    calls.clear();
    report();
    return calls.empty() ? 0 : calls.back();
}

const std::vector<Kind> kinds = {
    {"device info", &ToolCoreControllerImp::CB_RegisterDeviceInfo,
     [](VideoConsoleCoreImp& core) {
         return reached([&] {
             DeviceStateReport report;
             report.info = "x";
             core.reportDeviceState(report);
         });
     }},
    {"firmware update info", &ToolCoreControllerImp::CB_RegisterFirmwareUpdateInfo,
     [](VideoConsoleCoreImp& core) {
         return reached([&] {
             FwUpdateStateReport report;
             report.status = "Updating";
             core.reportFwUpdateState(report);
         });
     }},
    {"diagnostic info", &ToolCoreControllerImp::CB_RegisterDiagnosticInfo,
     [](VideoConsoleCoreImp& core) { return storedIn(core.m_cbDiagnosticInfo); }},
    {"audio info", &ToolCoreControllerImp::CB_RegisterAudioInfo,
     [](VideoConsoleCoreImp& core) { return storedIn(core.m_cbAudioInfo); }},
    {"light info", &ToolCoreControllerImp::CB_RegisterLightInfo,
     [](VideoConsoleCoreImp& core) { return storedIn(core.m_cbLightInfo); }},
};

struct Sequence {
    const char* name;
    std::vector<ToolCoreCallback> callbacks;
    std::vector<int> results;
    int called;  // the callback the slot holds afterwards
};

const std::vector<Sequence> sequences = {
    {"null", {nullptr}, {1}, 0},
    {"valid", {&firstCallback}, {1}, 1},
    {"valid twice", {&firstCallback, &secondCallback}, {1, -1}, 1},
    {"null then valid", {nullptr, &secondCallback}, {1, 1}, 2},
};

TEST(CallbackRegistration, NullLeavesTheSlotEmptyAndTheFirstFunctionStays) {
    const TempFolder folder;
    const CurrentFolder inFolder(folder.path());
    folder.write("setting.cfg", "EnableLocalLogging=0\n");
    const telvoran::testing::DebugCapture debug;
    for (const Kind& kind : kinds) {
        for (const Sequence& sequence : sequences) {
            SCOPED_TRACE(std::string(kind.name) + ": " + sequence.name);
            VideoConsoleCoreImp core;
            ToolCoreControllerImp controller(&core);
            ASSERT_EQ(controller.init(), 0);
            std::vector<int> results;
            ::testing::internal::CaptureStdout();
            for (const ToolCoreCallback callback : sequence.callbacks) {
                results.push_back((controller.*kind.registration)(callback));
            }
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(results, sequence.results);
            EXPECT_EQ(kind.calledCallback(core), sequence.called);
        }
    }
}

} // namespace

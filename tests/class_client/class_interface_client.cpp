// Drives the library through its class interface the way a separate
// program does, and catches an exception thrown inside the library.
#include <telvoran/tool_core.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

int failures = 0;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

bool holdsFileStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

int main() {
    using namespace VideoConsoleCore;
    // The controller reads "setting.cfg" of the current folder and logs
    // there: a folder of its own.
    std::string folder = (std::filesystem::temp_directory_path() / "telvoran-client-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0) {
        std::perror("folder");
        return 2;
    }

    // The simulated card the test names is one the settings support.
    if (FILE* settings = std::fopen("setting.cfg", "w")) {
        std::fputs("DevIDNum=1\nDevDrvID0=VID_ABCD&PID_2700\n", settings);
        std::fclose(settings);
    }

    ToolCoreInterface* core = createToolCore();
    check(core != nullptr && core == createToolCore(), "one controller");
    check(core->init() == 0, "init");
    check(core->start() == -1, "start");

    // No card is known: the diagnostics still run and the call says false.
    DiagnosticCommand diagnostic;
    diagnostic.dumpLog = 1;
    check(!core->runCommand(kDiagnosticCommand, &diagnostic, nullptr), "diagnostic command result");
    check(holdsFileStartingWith(folder, "Dump_Log_"), "the log copy was written");
    AudioControl audio{};
    check(!core->runCommand(kAudioControlCommand, &audio, nullptr), "audio command without a card");
    check(core->dumpDiagnosticLog() == 1, "dumpDiagnosticLog");

    // The handlers, called directly on the controller, reach the card the
    // plain functions selected.
    auto* controller = static_cast<ToolCoreControllerImp*>(createToolCore());
    DeviceListEntry* list = nullptr;
    uint16_t count = 0;
    check(KOVRSDK_Scan_DeviceList(&list, &count) && count == 1 && KOVRSDK_Select_Device(&list[0]), "select");
    KOVRSDK_Free_DeviceList(&list, &count);
    audio.auxInVolume = 3;
    audio.hpOutVolume = 4;
    check(controller->parseAudioControl(&audio), "parseAudioControl applies the command");
    uint8_t auxInVolume = 0;
    uint8_t hpOutVolume = 0;
    check(KOVRSDK_Audio_Get_AUX_In_Volume(&auxInVolume) && auxInVolume == 3 &&
              KOVRSDK_Audio_Get_HP_Out_Volume(&hpOutVolume) && hpOutVolume == 4,
          "the card took the volumes");
    std::filesystem::create_directory("direct");
    DiagnosticCommand direct;
    direct.dumpFolder = u"direct";
    direct.dumpLog = 1;
    check(!controller->parseDiagnostic(&direct), "parseDiagnostic result");
    check(holdsFileStartingWith("direct", "Dump_Log_"), "parseDiagnostic wrote the log copy");

    bool caught = false;
    try {
        const Obj value(2.5);
        const int truncated = value;
        std::fprintf(stderr, "converted to %d\n", truncated);
    } catch (const NumBaseException& error) {
        caught = std::string(error.what()) == "Obj type not match";
    }
    check(caught, "NumBaseException from the library, caught by its type");

    caught = false;
    try {
        NUM_ENSURE(false, "code %d", 7);
    } catch (const std::exception& error) {
        caught = std::string(error.what()) == "code 7";
    }
    check(caught, "NumBaseException caught as std::exception");

    check(Obj() == Obj::NIL && Obj("a") < Obj("b"), "Obj comparisons");
    check(GetPropertyManagerWin_Export() == nullptr, "no property manager");
    check(core->exit() == 1, "exit");

    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
    if (failures == 0) {
        std::puts("class interface client: ok");
    }
    return failures == 0 ? 0 : 1;
}

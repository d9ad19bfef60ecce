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

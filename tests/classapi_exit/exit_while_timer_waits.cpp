// Starts a light preview through the process-wide controller and returns
// from main at once, while the stop-preview timer still waits its 4.5 s: the
// controller, destroyed before the core object, stops and joins its worker,
// so the process ends at once and cleanly.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "classapi/tool_core_controller.h"

int main() {
    using namespace VideoConsoleCore;
    std::string folder = (std::filesystem::temp_directory_path() / "telvoran-exit-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0) {
        std::perror("folder");
        return 2;
    }
    if (FILE* settings = std::fopen("setting.cfg", "w")) {
        std::fputs("EnableLocalLogging=0\n", settings);
        std::fclose(settings);
    }
    ToolCoreControllerImp& controller = g_ToolCoreController;
    if (controller.init() != 0) {
        return 3;
    }
    LightCommand preview{};
    preview.command = 2;
    preview.slot = 1;
    preview.mode = 1;
    controller.parseLightControl(&preview);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    std::puts("returning while the stop-preview timer waits");
    return 0;
}

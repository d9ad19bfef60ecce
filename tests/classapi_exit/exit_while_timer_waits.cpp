// Returns from main while the process-wide controller's stop-preview worker
// is busy, and checks that the library's globals come down in order: the
// controller first, stopping and joining its worker, the core object the
// worker drives after it.
//
// "waiting": the worker waits out its 4.5 s timer on the real clock; the
// process must end at once and cleanly.
// "pulsing": the worker is inside its light pulse, a call on the core
// object, sleeping on a clock of this program. The sleep fails the program
// when the core object goes while the worker is inside it (the globals
// built in the wrong order), and a last check, after every global of the
// library is gone, fails it when the worker never came out (not joined).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "classapi/tool_core_controller.h"
#include "core/video_console_core.h"
#include "platform/clock.h"

namespace {

using namespace std::chrono_literals;

std::atomic<bool> workerInside{false};
std::atomic<bool> workerCameOut{false};
std::atomic<bool> pulsing{false};

void fail(const char* why) {
    std::fprintf(stderr, "FAILED: %s\n", why);
    std::fflush(stderr);
    ::_exit(1);
}

// Built before the library's globals, so destroyed after every one of them.
struct LastCheck {
    ~LastCheck() {
        if (pulsing.load() && !workerCameOut.load()) {
            fail("the stop-preview worker was still inside its pulse when the library's globals were gone");
        }
    }
};
__attribute__((init_priority(101))) LastCheck lastCheck;

// Timers end at once; the main thread's sleeps return at once; the
// worker's sleep in its pulse lasts about a second of real time, watching
// the core object.
class PulseProbeClock final : public telvoran::platform::Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() override { return std::chrono::system_clock::now(); }
    void sleepFor(Duration) override {
        if (std::this_thread::get_id() == m_mainThread) {
            return;
        }
        workerInside.store(true);
        const auto end = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < end) {
            if (VideoConsoleCore::_g_VC_Core.load() == nullptr) {
                fail("the core object was destroyed while the stop-preview worker was inside a call on it");
            }
            std::this_thread::sleep_for(1ms);
        }
        workerCameOut.store(true);
    }
    bool waitFor(std::condition_variable&, std::unique_lock<std::mutex>&, Duration,
                 const std::function<bool()>& done) override {
        return done();
    }

private:
    std::thread::id m_mainThread = std::this_thread::get_id();
};

} // namespace

int main(int argc, char** argv) {
    using namespace VideoConsoleCore;
    pulsing = argc > 1 && std::strcmp(argv[1], "pulsing") == 0;
    std::string folder = (std::filesystem::temp_directory_path() / "telvoran-exit-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0) {
        std::perror("folder");
        return 2;
    }
    if (FILE* settings = std::fopen("setting.cfg", "w")) {
        std::fputs("EnableLocalLogging=0\n", settings);
        std::fclose(settings);
    }
    if (pulsing) {
        // Never uninstalled: the worker may use it until the very end.
        static auto* probe = new PulseProbeClock;
        static auto* useProbe = new telvoran::platform::ScopedClock(*probe);
        (void)useProbe;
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
    if (pulsing) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!workerInside.load()) {
            if (std::chrono::steady_clock::now() > limit) {
                fail("the stop-preview worker never pulsed");
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    std::puts(pulsing ? "returning while the stop-preview worker pulses" : "returning while the stop-preview timer waits");
    return 0;
}

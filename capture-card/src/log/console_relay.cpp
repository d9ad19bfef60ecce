#include "log/console_relay.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "log/lost_lines.h"
#include "safe_append/write_whole.h"

namespace capture_card::logging {
namespace {

namespace fs = std::filesystem;

constexpr auto kLongestDrain = std::chrono::seconds(2);
constexpr std::size_t kChunk = 64 * 1024;

struct Relay {
    std::mutex mutex;
    std::condition_variable copied_all;
    // The console file, kept open to the end of the process; -1 until the
    // relay starts.
    int file = -1;
    // A close-on-exec copy of the pipe's write end, for pointing standard
    // error back at the pipe; -1 once the relay ends.
    int pipe_write = -1;
    std::optional<fs::path> path;
    // While the relay has not read the pipe's end.
    bool copying = false;
    // How many StandardErrorOnTheConsoleFile live.
    int on_the_file = 0;
};

// Never destroyed: the exit handlers end the relay.
Relay& relay() {
    static auto* instance = new Relay();
    return *instance;
}

void copy_into_the_file(int pipe_read, int file, const fs::path& path) {
    std::vector<char> chunk(kChunk);
    bool loss_reported = false;
    for (;;) {
        const ssize_t count = ::read(pipe_read, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        const int error = safe_append::write_whole(file, chunk.data(), static_cast<std::size_t>(count));
        if (error == 0 || loss_reported) continue;
        loss_reported = true;
        report_lost_lines(path, error);
    }
    ::close(pipe_read);
    Relay& state = relay();
    {
        std::lock_guard lock(state.mutex);
        state.copying = false;
    }
    state.copied_all.notify_all();
}

// Waits, under `lock`, for the relay to read the pipe's end; the pipe's
// write ends are closed.
void wait_for_the_copy(std::unique_lock<std::mutex>& lock) {
    Relay& state = relay();
    state.copied_all.wait_for(lock, kLongestDrain, [&state] { return !state.copying; });
}

std::string error_text(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace

std::optional<std::string> relay_standard_error_to(int file, const fs::path& path) {
    Relay& state = relay();
    std::unique_lock lock(state.mutex);
    if (state.file >= 0) {
        ::close(file);
        return std::string("standard error is relayed already");
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(file);
        return "no pipe for standard error: " + error_text(error);
    }
    try {
        std::thread(copy_into_the_file, ends[0], file, path).detach();
    } catch (const std::system_error& failure) {
        for (const int fd : {ends[0], ends[1], file}) ::close(fd);
        return std::string("no thread to relay standard error: ") + failure.what();
    }
    state.copying = true;
    if (::dup2(ends[1], STDERR_FILENO) != STDERR_FILENO) {
        const int error = errno;
        ::close(ends[1]);
        wait_for_the_copy(lock);
        ::close(file);
        return "standard error cannot be moved to the pipe: " + error_text(error);
    }
    state.file = file;
    state.pipe_write = ends[1];
    state.path = path;
    return std::nullopt;
}

std::optional<fs::path> console_file() {
    Relay& state = relay();
    std::lock_guard lock(state.mutex);
    return state.path;
}

void end_console_relay() {
    Relay& state = relay();
    std::unique_lock lock(state.mutex);
    if (state.pipe_write < 0) return;
    ::dup2(state.file, STDERR_FILENO);
    ::close(state.pipe_write);
    state.pipe_write = -1;
    wait_for_the_copy(lock);
}

StandardErrorOnTheConsoleFile::StandardErrorOnTheConsoleFile() {
    Relay& state = relay();
    std::lock_guard lock(state.mutex);
    if (state.pipe_write < 0) return;
    if (state.on_the_file++ == 0) ::dup2(state.file, STDERR_FILENO);
    counted_ = true;
}

StandardErrorOnTheConsoleFile::~StandardErrorOnTheConsoleFile() {
    if (!counted_) return;
    Relay& state = relay();
    std::lock_guard lock(state.mutex);
    if (--state.on_the_file == 0 && state.pipe_write >= 0) ::dup2(state.pipe_write, STDERR_FILENO);
}

}  // namespace capture_card::logging

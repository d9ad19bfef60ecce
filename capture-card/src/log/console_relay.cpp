#include "log/console_relay.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "log/last_words.h"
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

// Copies into the file what the pipe (non-blocking) holds now; false at
// its end, once every write end is closed.
class Copier {
public:
    Copier(int pipe_read, int file, fs::path path) : pipe_read_(pipe_read), file_(file), path_(std::move(path)) {}

    bool copy_what_the_pipe_holds() {
        for (;;) {
            const ssize_t count = ::read(pipe_read_, chunk_.data(), chunk_.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && errno == EAGAIN) return true;
            if (count <= 0) return false;
            const int error = safe_append::write_whole(file_, chunk_.data(), static_cast<std::size_t>(count));
            if (error == 0 || loss_reported_) continue;
            loss_reported_ = true;
            report_lost_lines(path_, error);
        }
    }

private:
    int pipe_read_;
    int file_;
    fs::path path_;
    std::vector<char> chunk_ = std::vector<char>(kChunk);
    bool loss_reported_ = false;
};

// The pipe's only reader and the file's only writer, so the file keeps the
// order of the lines; a fault signal's handler has it copy what the pipe
// holds through `copy_requests` (last_words.h).
void copy_into_the_file(int pipe_read, int copy_requests, int file, const fs::path& path) {
    last_words::on_the_relay_thread();
    Copier copier(pipe_read, file, path);
    pollfd watched[2] = {{pipe_read, POLLIN, 0}, {copy_requests, POLLIN, 0}};
    const nfds_t count = copy_requests >= 0 ? 2 : 1;
    for (bool open = true; open;) {
        if (::poll(watched, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count == 2 && watched[1].revents != 0) {
            const std::uint64_t request = last_words::take_copy_requests(copy_requests);
            open = copier.copy_what_the_pipe_holds();
            last_words::copied_up_to(request);
        } else {
            open = copier.copy_what_the_pipe_holds();
        }
    }
    ::close(pipe_read);
    last_words::relay_ended();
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
    // The read end alone: writers to standard error wait for room as ever.
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    const int copy_requests = last_words::catch_fault_signals();
    try {
        std::thread(copy_into_the_file, ends[0], copy_requests, file, path).detach();
    } catch (const std::system_error& failure) {
        for (const int fd : {ends[0], ends[1], file}) ::close(fd);
        return std::string("no thread to relay standard error: ") + failure.what();
    }
    state.copying = true;
    last_words::relay_started();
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

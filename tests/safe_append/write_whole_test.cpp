// A write that takes part of a line is no whole line: the rest is written,
// or the error that stopped it is returned, so that a log line (the
// update's outcome among them) cut short is said to be lost.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "safe_append/write_whole.h"
#include "support/restricted_child.h"
#include "support/temp_folder.h"

namespace {

using telvoran::testing::runInRestrictedChild;
using telvoran::testing::TempFolder;

constexpr int kWaitLimitMs = 10000;

// A file ten bytes short of the file-size limit takes ten bytes of a longer
// line: the write of the rest fails, and that failure is the answer.
TEST(WriteWhole, ALineCutShortByTheFileSizeLimitIsAnError) {
    constexpr off_t kLimit = 64 << 10;
    const TempFolder folder;
    const auto log = folder.write("log.txt", "");
    const std::string line(100, 'x');
    const int result = runInRestrictedChild({.fileSizeLimit = kLimit}, [&] {
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, kLimit - 10) != 0) {
            return 2;
        }
        return safe_append::write_whole(fd, line.data(), line.size()) == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "1: the line was counted as written";
    struct stat status {};
    ASSERT_EQ(::stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, kLimit);
}

extern "C" void takeTheSignal(int) {}

// Whether `fd` becomes readable within the bound.
bool readable(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, kWaitLimitMs) == 1;
}

// A signal that comes while a write waits for room in a pipe ends it with
// part of the text written: the rest still follows.
TEST(WriteWhole, AWriteASignalCutsShortIsFinished) {
    struct sigaction take {};
    take.sa_handler = takeTheSignal;
    sigemptyset(&take.sa_mask);
    take.sa_flags = SA_RESTART;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &take, &previous), 0);
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const int room = ::fcntl(ends[1], F_GETPIPE_SZ);
    ASSERT_GT(room, 0);
    const std::string text(static_cast<std::size_t>(room) * 4, 'y');
    std::promise<int> result;
    auto answer = result.get_future();
    std::thread writer([&] {
        result.set_value(safe_append::write_whole(ends[1], text.data(), text.size()));
        ::close(ends[1]);
    });
    // The pipe full, the writer waits inside its write.
    int held = 0;
    for (int waited = 0; waited < kWaitLimitMs && held < room; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::ioctl(ends[0], FIONREAD, &held);
    }
    EXPECT_EQ(held, room);
    ::pthread_kill(writer.native_handle(), SIGUSR1);
    std::string got;
    char chunk[4096];
    for (ssize_t count = 1; count > 0 && readable(ends[0]);) {
        count = ::read(ends[0], chunk, sizeof chunk);
        if (count > 0) {
            got.append(chunk, static_cast<std::size_t>(count));
        }
    }
    ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(kWaitLimitMs)), std::future_status::ready);
    writer.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(got.size(), text.size());
}

}  // namespace

#include "platform/linux/device_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace telvoran::platform::linux_os {

namespace {

// A call that a signal interrupts did nothing and is made again, a few
// times at most.
constexpr int kInterruptedRetries = 8;

template <typename Call>
auto retried(Call call) -> decltype(call()) {
    decltype(call()) result = -1;
    for (int attempt = 0; attempt <= kInterruptedRetries; ++attempt) {
        result = call();
        if (result >= 0) {
            return result;
        }
        if (errno != EINTR) {
            break;
        }
    }
    return -errno;
}

class PosixDeviceIo final : public DeviceIo {
public:
    int open(const std::filesystem::path& path, int flags) override {
        return retried([&] { return ::open(path.c_str(), flags); });
    }
    int close(int fd) override { return ::close(fd) == 0 ? 0 : -errno; }
    ssize_t write(int fd, std::span<const uint8_t> bytes) override {
        return retried([&] { return ::write(fd, bytes.data(), bytes.size()); });
    }
    int ioctl(int fd, unsigned long request, void* argument) override {
        return retried([&] { return ::ioctl(fd, request, argument); });
    }
};

} // namespace

DeviceIo& posixDeviceIo() {
    static PosixDeviceIo* const io = new PosixDeviceIo;
    return *io;
}

} // namespace telvoran::platform::linux_os

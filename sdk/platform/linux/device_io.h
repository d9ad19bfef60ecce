#pragma once
// The system calls the hidraw backend makes on a device node, behind an
// interface so tests can stand in for the kernel. Every call returns what
// the system call returns on success and the negated errno on failure.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <sys/types.h>

namespace telvoran::platform::linux_os {

class DeviceIo {
public:
    virtual ~DeviceIo() = default;
    // A file descriptor, or -errno.
    virtual int open(const std::filesystem::path& path, int flags) = 0;
    virtual int close(int fd) = 0;
    // Bytes written, or -errno.
    virtual ssize_t write(int fd, std::span<const uint8_t> bytes) = 0;
    // The ioctl's result, or -errno.
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
};

// The real system calls.
DeviceIo& posixDeviceIo();

} // namespace telvoran::platform::linux_os

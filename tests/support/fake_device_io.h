#pragma once
// Stands in for the kernel behind a hidraw node: records every call and
// answers writes and ioctls through handlers a test sets. By default a
// write takes the whole report and an ioctl fails with EIO.
#include <asm/ioctl.h>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/device_io.h"

namespace telvoran::testing {

class FakeDeviceIo final : public platform::linux_os::DeviceIo {
public:
    struct Ioctl {
        unsigned long request = 0;
        // The bytes the argument held when the call came in.
        std::vector<uint8_t> argument;
    };
    using WriteHandler = std::function<ssize_t(std::span<const uint8_t>)>;
    // Gets the argument as the request's size declares it; returns what the
    // ioctl returns (bytes received, or -errno).
    using IoctlHandler = std::function<int(unsigned long request, std::span<uint8_t> argument)>;

    int open(const std::filesystem::path& path, int flags) override {
        std::function<void()> opened;
        int fd = 0;
        {
            std::lock_guard lock(m_mutex);
            m_openFlags.push_back(flags);
            m_openPaths.push_back(path.string());
            if (const auto found = m_openErrors.find(path.string()); found != m_openErrors.end()) {
                return -found->second;
            }
            fd = m_nextFd++;
            m_open[fd] = path.string();
            opened = m_onOpen;
        }
        if (opened) {
            opened();
        }
        return fd;
    }
    int close(int fd) override {
        std::lock_guard lock(m_mutex);
        return m_open.erase(fd) == 1 ? 0 : -EBADF;
    }
    ssize_t write(int fd, std::span<const uint8_t> bytes) override {
        WriteHandler handler;
        {
            std::lock_guard lock(m_mutex);
            if (!m_open.contains(fd)) {
                return -EBADF;
            }
            m_writes.emplace_back(bytes.begin(), bytes.end());
            handler = m_onWrite;
        }
        return handler ? handler(bytes) : static_cast<ssize_t>(bytes.size());
    }
    int ioctl(int fd, unsigned long request, void* argument) override {
        IoctlHandler handler;
        const std::span<uint8_t> bytes(static_cast<uint8_t*>(argument), _IOC_SIZE(request));
        {
            std::lock_guard lock(m_mutex);
            if (!m_open.contains(fd)) {
                return -EBADF;
            }
            m_ioctls.push_back({request, std::vector<uint8_t>(bytes.begin(), bytes.end())});
            handler = m_onIoctl;
        }
        return handler ? handler(request, bytes) : -EIO;
    }

    void failOpen(const std::filesystem::path& path, int error) {
        std::lock_guard lock(m_mutex);
        m_openErrors[path.string()] = error;
    }
    void onOpen(std::function<void()> handler) {
        std::lock_guard lock(m_mutex);
        m_onOpen = std::move(handler);
    }
    void onWrite(WriteHandler handler) {
        std::lock_guard lock(m_mutex);
        m_onWrite = std::move(handler);
    }
    void onIoctl(IoctlHandler handler) {
        std::lock_guard lock(m_mutex);
        m_onIoctl = std::move(handler);
    }

    std::vector<int> openFlags() const {
        std::lock_guard lock(m_mutex);
        return m_openFlags;
    }
    // Every path an open was tried on, refused or not.
    std::vector<std::string> openPaths() const {
        std::lock_guard lock(m_mutex);
        return m_openPaths;
    }
    size_t openCount() const {
        std::lock_guard lock(m_mutex);
        return m_open.size();
    }
    std::vector<std::vector<uint8_t>> writes() const {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    std::vector<Ioctl> ioctls() const {
        std::lock_guard lock(m_mutex);
        return m_ioctls;
    }

private:
    mutable std::mutex m_mutex;
    int m_nextFd = 100;
    std::map<int, std::string> m_open;
    std::map<std::string, int> m_openErrors;
    std::vector<int> m_openFlags;
    std::vector<std::string> m_openPaths;
    std::vector<std::vector<uint8_t>> m_writes;
    std::vector<Ioctl> m_ioctls;
    std::function<void()> m_onOpen;
    WriteHandler m_onWrite;
    IoctlHandler m_onIoctl;
};

} // namespace telvoran::testing

#pragma once
// Runs a piece of a test in a child process under limits the test process
// must not take on itself: a file-size limit (with SIGXFSZ ignored, so a
// write past it fails with EFBIG), without the capabilities that let root
// write into a read-only folder, or as another user.
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace telvoran::testing {

struct ChildLimits {
    std::optional<rlim_t> fileSizeLimit;
    // Folder and file permissions hold even for root.
    bool withoutCapabilities = false;
    // The child's user and group, without supplementary groups: root's way
    // to run a piece of a test as an ordinary user.
    std::optional<uid_t> user;
};

// The child's exit code (the body's result), or -1 when it failed to start,
// was killed by a signal or ran longer than 60 s.
inline int runInRestrictedChild(const ChildLimits& limits, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (limits.fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*limits.fileSizeLimit, *limits.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(120);
            }
        }
        if (limits.withoutCapabilities) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2] = {};
            if (::syscall(SYS_capset, &header, data) != 0) {
                ::_exit(121);
            }
        }
        if (limits.user && (::setgroups(0, nullptr) != 0 || ::setresgid(*limits.user, *limits.user, *limits.user) != 0 ||
                            ::setresuid(*limits.user, *limits.user, *limits.user) != 0)) {
            ::_exit(122);
        }
        ::_exit(body());
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text `body` returns in a child run as runInRestrictedChild runs it;
// nullopt when the child did not end well. The text must fit in a pipe.
inline std::optional<std::string> textFromRestrictedChild(const ChildLimits& limits,
                                                          const std::function<std::string()>& body) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const int result = runInRestrictedChild(limits, [&] {
        const std::string text = body();
        return ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
    });
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t length; (length = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(length));
    }
    ::close(ends[0]);
    if (result != 0) {
        return std::nullopt;
    }
    return text;
}

} // namespace telvoran::testing

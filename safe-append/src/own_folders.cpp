/*
 * Judges a path by stat-ing it, or the nearest existing folder above it, then checking its owner
 * against geteuid and the shared sticky test; stat follows links, so a link is judged by where it
 * leads. An environment path and $HOME pass only through that judgement, with the password
 * database standing in for a refused home.
 */
#include "safe_append/own_folders.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared_sticky.h"

namespace safe_append {
namespace {

std::optional<struct stat> status_of(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

// The path itself when something is there, else the nearest folder above it
// that exists.
std::optional<struct stat> nearest_existing(const std::filesystem::path& path) {
    // parent_path of "/" is "/", so the walk ends there; e.g. a missing /home/u/a/b is judged by
    // /home/u/a, or else /home/u.
    for (std::filesystem::path level = path;; level = level.parent_path()) {
        if (auto status = status_of(level)) return status;
        if (level == level.parent_path()) return std::nullopt;
    }
}

}  // namespace

std::filesystem::path password_database_home() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it doubles up to 1 MiB; past that, found stays
    // null and the home is empty.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1U << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return {};
    return found->pw_dir;
}

bool own_place(const std::filesystem::path& path) {
    const auto status = nearest_existing(path);
    return status && status->st_uid == ::geteuid() && !is_shared_sticky(*status);
}

std::optional<std::filesystem::path> own_absolute_env(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    std::filesystem::path path(value);
    if (!own_place(path)) return std::nullopt;
    return path;
}

std::filesystem::path own_home() {
    if (auto home = own_absolute_env("HOME")) return *home;
    return password_database_home();
}

}  // namespace safe_append

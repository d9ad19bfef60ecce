#include "main/temporary_folder.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace quistrel {
namespace {

std::optional<std::filesystem::path> absolute_path_from(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

// Why `folder` is not a folder of the user's own that nobody else may write
// to, or empty. The folder itself is looked at, never what a link points to.
std::string not_own_folder(const std::filesystem::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) return std::error_code(errno, std::system_category()).message();
    if (!S_ISDIR(status.st_mode)) return "not a folder";
    if (status.st_uid != ::geteuid()) return "belongs to another user";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write to it";
    return {};
}

capture_card::Expected<std::filesystem::path, std::string> own_folder_in(const std::filesystem::path& shared_folder) {
    const auto folder = shared_folder / ("quistrel-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        return folder.string() + ": " + std::error_code(errno, std::system_category()).message();
    }
    if (const auto refused = not_own_folder(folder); !refused.empty()) return folder.string() + ": " + refused;
    return folder;
}

}  // namespace

capture_card::Expected<std::filesystem::path, std::string> user_temporary_folder(
    const std::filesystem::path& shared_folder) {
    if (const auto asked = absolute_path_from("TMPDIR")) {
        std::error_code error;
        if (!std::filesystem::is_directory(*asked, error)) return std::string("the temporary folder is unknown");
        return *asked;
    }
    if (const auto runtime = absolute_path_from("XDG_RUNTIME_DIR"); runtime && not_own_folder(*runtime).empty()) {
        return *runtime;
    }
    return own_folder_in(shared_folder);
}

}  // namespace quistrel

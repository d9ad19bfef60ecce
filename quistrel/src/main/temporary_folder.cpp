#include "main/temporary_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "safe_append/own_folders.h"

namespace quistrel {
namespace {

namespace fs = std::filesystem;

std::string own_folder_name() { return "quistrel-" + std::to_string(::geteuid()); }

class Chooser {
public:
    // Takes `folder` when it is the user's alone; else notes why not, naming
    // `origin`. Whether it was taken.
    bool try_folder(const fs::path& folder, std::string_view origin) {
        tried_.push_back(folder);
        const auto refused = safe_append::not_own_folder(folder);
        if (refused.empty()) {
            choice_.folder = folder;
            return true;
        }
        pass_over(folder, origin, refused);
        return false;
    }

    // "quistrel-<uid>" in a folder every user shares, made for the user alone.
    bool try_own_name_in(const fs::path& shared, std::string_view origin) {
        const auto folder = shared / own_folder_name();
        if (std::find(tried_.begin(), tried_.end(), folder) != tried_.end()) return false;
        if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            tried_.push_back(folder);
            pass_over(folder, origin, std::error_code(errno, std::system_category()).message());
            return false;
        }
        return try_folder(folder, origin);
    }

    // "quistrel" in a folder of the user's own, each missing level made for
    // the user alone.
    bool try_made_folder(const fs::path& folder, std::string_view origin) {
        struct stat status {};
        if (!safe_append::make_own_folders(folder) && ::lstat(folder.c_str(), &status) != 0) {
            tried_.push_back(folder);
            pass_over(folder, origin, "cannot be made: a level above it is not a folder of the user's own");
            return false;
        }
        return try_folder(folder, origin);
    }

    void pass_over(const fs::path& folder, std::string_view origin, std::string_view why) {
        choice_.passed_over.push_back(fmt::format("{} ({}) passed over: {}", folder.string(), origin, why));
    }
    void note(std::string line) { choice_.passed_over.push_back(std::move(line)); }
    // A folder passed over without a look inside: `line` says why.
    void refuse(const fs::path& folder, std::string line) {
        tried_.push_back(folder);
        note(std::move(line));
    }

    TemporaryFolderChoice finish() && {
        if (!choice_.folder) {
            std::string names;
            for (const auto& folder : tried_) names += (names.empty() ? "" : ", ") + folder.string();
            choice_.folder = "no folder of the user's own for the log; tried: " + names;
        }
        return std::move(choice_);
    }

private:
    TemporaryFolderChoice choice_{std::string("no choice made"), {}};
    std::vector<fs::path> tried_;
};

// The variable's absolute value; a set value that is not absolute is noted.
std::optional<fs::path> absolute_value(const char* variable, Chooser& chooser) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') return std::nullopt;
    if (value[0] != '/') {
        chooser.note(fmt::format("{}=\"{}\" passed over: not an absolute path", variable, value));
        return std::nullopt;
    }
    return fs::path(value);
}

bool try_temporary_folder(Chooser& chooser) {
    const auto asked = absolute_value("TMPDIR", chooser);
    if (!asked) return false;
    const auto refused = safe_append::not_own_folder(*asked);
    if (refused.empty()) return chooser.try_folder(*asked, "TMPDIR");
    if (safe_append::shared_sticky_folder(*asked)) return chooser.try_own_name_in(*asked, "in TMPDIR");
    chooser.refuse(*asked,
                   fmt::format("the temporary folder is unknown: TMPDIR={} passed over: {}", asked->string(), refused));
    return false;
}

bool try_runtime_folder(Chooser& chooser) {
    const auto runtime = absolute_value("XDG_RUNTIME_DIR", chooser);
    return runtime && chooser.try_folder(*runtime, "XDG_RUNTIME_DIR");
}

// The cache folder of the effective user, never another user's: a root run
// with a user's environment takes root's own.
bool try_cache_folder(Chooser& chooser) {
    if (const auto cache = absolute_value("XDG_CACHE_HOME", chooser)) {
        if (!safe_append::belongs_to_another_user(*cache)) {
            return chooser.try_made_folder(*cache / "quistrel", "in XDG_CACHE_HOME");
        }
        chooser.refuse(*cache, fmt::format("{} (XDG_CACHE_HOME) passed over: belongs to another user", cache->string()));
    }
    const auto home = safe_append::own_home();
    if (home.empty()) {
        chooser.note("~/.cache passed over: the user's home folder is unknown");
        return false;
    }
    return chooser.try_made_folder(home / ".cache" / "quistrel", "in the user's cache folder");
}

}  // namespace

TemporaryFolderChoice user_temporary_folder(const fs::path& shared_folder) {
    Chooser chooser;
    if (!try_temporary_folder(chooser) && !try_runtime_folder(chooser) &&
        !chooser.try_own_name_in(shared_folder, "for the user alone")) {
        try_cache_folder(chooser);
    }
    return std::move(chooser).finish();
}

}  // namespace quistrel

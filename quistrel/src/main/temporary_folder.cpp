#include "main/temporary_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "main/accepted_places.h"
#include "safe_append/own_folders.h"

namespace quistrel {
namespace {

namespace fs = std::filesystem;

std::string own_folder_name() { return "quistrel-" + std::to_string(::geteuid()); }

class Chooser {
public:
    explicit Chooser(const FolderUse& use) : use_(use) {}

    // Takes the opened `folder` when `use` does; else notes why not, naming
    // `origin`. Whether it was taken.
    bool take(const fs::path& folder, safe_append::OpenedFolder opened, std::string_view origin) {
        if (!opened.folder.valid()) {
            pass_over(folder, origin, opened.error);
            return false;
        }
        if (use_) {
            if (const auto refused = use_(folder, opened.folder)) {
                pass_over(folder, origin, *refused);
                return false;
            }
        }
        choice_.folder = folder;
        choice_.descriptor = std::move(opened.folder);
        return true;
    }

    // A folder of the user's own, each missing level made for the user alone
    // when asked.
    bool try_folder(const fs::path& folder, std::string_view origin, bool make = false) {
        if (!first_try(folder)) return false;
        return take(folder, safe_append::open_own_folder(folder, {.make_missing = make}), origin);
    }

    // A folder opened already.
    bool try_opened(const fs::path& folder, safe_append::OpenedFolder opened, std::string_view origin) {
        return first_try(folder) && take(folder, std::move(opened), origin);
    }

    // "quistrel-<uid>" in the open shared folder `shared`, made for the user
    // alone.
    bool try_own_name_in(const fs::path& shared, const safe_append::FolderDescriptor& opened,
                         std::string_view origin) {
        const auto folder = shared / own_folder_name();
        if (!first_try(folder)) return false;
        return take(folder, safe_append::open_own_subfolder(opened, own_folder_name(), true), origin);
    }

    // A new folder of an unguessable name in the open shared folder.
    bool try_new_folder_in(const fs::path& shared, const safe_append::FolderDescriptor& opened) {
        const fs::path pattern = shared / (own_folder_name() + ".XXXXXX");
        std::string made = pattern.string();
        if (::mkdtemp(made.data()) == nullptr) {
            tried_.push_back(pattern);
            pass_over(pattern, "a new folder", std::error_code(errno, std::system_category()).message());
            return false;
        }
        const fs::path folder(made);
        tried_.push_back(folder);
        return take(folder, safe_append::open_own_subfolder(opened, folder.filename().string(), false),
                    "a new folder");
    }

    void pass_over(const fs::path& folder, std::string_view origin, std::string_view why) {
        note(fmt::format("{} ({}) passed over: {}", folder.string(), origin, why));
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
    // Whether `folder` is tried for the first time: TMPDIR may name the
    // shared folder, XDG_CACHE_HOME ~/.cache.
    bool first_try(const fs::path& folder) {
        if (std::find(tried_.begin(), tried_.end(), folder) != tried_.end()) return false;
        tried_.push_back(folder);
        return true;
    }

    const FolderUse& use_;
    TemporaryFolderChoice choice_{std::string("no choice made"), {}, {}};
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
    auto opened = safe_append::open_own_folder(*asked, {.shared_last_level = true});
    if (opened.shared) return chooser.try_own_name_in(*asked, opened.folder, "in TMPDIR");
    if (opened.folder.valid()) return chooser.try_opened(*asked, std::move(opened), "TMPDIR");
    chooser.refuse(*asked, fmt::format("the temporary folder is unknown: TMPDIR={} passed over: {}", asked->string(),
                                       opened.error));
    return false;
}

bool try_runtime_folder(Chooser& chooser) {
    const auto runtime = absolute_value("XDG_RUNTIME_DIR", chooser);
    return runtime && chooser.try_folder(*runtime, "XDG_RUNTIME_DIR");
}

// The cache folders of the effective user, never another user's nor one in
// a shared folder: a root run with a user's environment takes root's own.
bool try_cache_folders(Chooser& chooser) {
    if (const auto cache = absolute_value("XDG_CACHE_HOME", chooser)) {
        if (safe_append::own_place(*cache)) {
            if (chooser.try_folder(*cache / "quistrel", "in XDG_CACHE_HOME", true)) return true;
        } else {
            chooser.refuse(*cache, fmt::format("{} (XDG_CACHE_HOME) passed over: not a place of the user's own",
                                               cache->string()));
        }
    }
    const auto home = accepted_home();
    if (home.empty()) {
        chooser.note("~/.cache passed over: the user's home folder is unknown");
        return false;
    }
    return chooser.try_folder(home / ".cache" / "quistrel", "in the user's cache folder", true);
}

}  // namespace

TemporaryFolderChoice user_temporary_folder(const fs::path& shared_folder, const FolderUse& use) {
    Chooser chooser(use);
    if (try_temporary_folder(chooser) || try_runtime_folder(chooser)) return std::move(chooser).finish();
    const auto shared = safe_append::open_own_folder(shared_folder, {.shared_last_level = true});
    if (!shared.shared) {
        chooser.refuse(shared_folder, fmt::format("{} (the shared temporary folder) passed over: {}",
                                                  shared_folder.string(),
                                                  shared.error.empty() ? "not shared by every user" : shared.error));
    }
    if (shared.shared && chooser.try_own_name_in(shared_folder, shared.folder, "for the user alone")) {
        return std::move(chooser).finish();
    }
    if (!try_cache_folders(chooser) && shared.shared) chooser.try_new_folder_in(shared_folder, shared.folder);
    return std::move(chooser).finish();
}

}  // namespace quistrel

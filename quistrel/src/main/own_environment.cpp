/*
 * Checks TMPDIR, the XDG folder variables and HOME against the folder walk and unsets or replaces
 * any it refuses, so the libraries started later see only accepted places; only a dropped
 * XDG_DATA_HOME is named on standard error.
 */
#include "main/own_environment.h"

#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "log/start_error_writer.h"
#include "main/accepted_places.h"

namespace quistrel {
namespace {

constexpr const char* kXdgFolderVariables[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                               "XDG_CONFIG_HOME", "XDG_STATE_HOME"};

// The SDK names each of its data folders passed over, but never learns of
// one unset here.
constexpr std::string_view kSdkDataFolder = "XDG_DATA_HOME";

const char* set_value(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

void drop_when_refused(const char* variable, bool shared) {
    const char* value = set_value(variable);
    if (value == nullptr) return;
    const auto refused = refused_by_the_walk(value, shared);
    if (!refused) return;
    // The const char* becomes a string_view here, so this compares the text, and only
    // XDG_DATA_HOME is announced; the other variables are dropped silently.
    if (variable == kSdkDataFolder) {
        capture_card::logging::say_on_start_error(
            fmt::format("quistrel: {} ({}) passed over: {}\n", value, variable, *refused));
    }
    ::unsetenv(variable);
}

}  // namespace

void keep_to_own_places() {
    // TMPDIR alone may name a shared folder such as /tmp; each XDG folder must be the user's own.
    drop_when_refused("TMPDIR", true);
    for (const char* variable : kXdgFolderVariables) drop_when_refused(variable, false);
    // An unset or empty HOME stays as it is; a set one is replaced by accepted_home's choice,
    // which may be the password database's home instead.
    if (set_value("HOME") == nullptr) return;
    const auto home = accepted_home();
    if (home.empty()) {
        ::unsetenv("HOME");
    } else {
        ::setenv("HOME", home.c_str(), 1);
    }
}

}  // namespace quistrel

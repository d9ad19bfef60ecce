#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_data_folder.h"

namespace {

void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// XDG_DATA_HOME and HOME count only as absolute paths, as the XDG base
// directory rules say; a relative one would name another folder in every
// working folder. APPDATA is taken as given.
TEST(AppDataFolder, OnlyAbsoluteXdgDataHomeAndHomeCount) {
    struct Row {
        std::optional<std::string> appData;
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        std::filesystem::path expected;
    };
    const std::vector<Row> rows = {
        {"/app", "/xdg", "/home/u", "/app"},
        {std::nullopt, "/xdg", "/home/u", "/xdg"},
        {std::nullopt, "xdg", "/home/u", "/home/u/.local/share"},
        {std::nullopt, "", "/home/u", "/home/u/.local/share"},
        {std::nullopt, "xdg", "home", ""},
        {std::nullopt, std::nullopt, "home", ""},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    const char* home = std::getenv("HOME");
    const std::optional<std::string> savedHome = home != nullptr ? std::optional<std::string>(home) : std::nullopt;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.appData.value_or("-") + " " + row.xdgDataHome.value_or("-") + " " + row.home.value_or("-"));
        setOrUnset("APPDATA", row.appData);
        setOrUnset("XDG_DATA_HOME", row.xdgDataHome);
        setOrUnset("HOME", row.home);
        EXPECT_EQ(telvoran::platform::appDataFolder(), row.expected);
    }
    ::unsetenv("APPDATA");
    ::unsetenv("XDG_DATA_HOME");
    setOrUnset("HOME", savedHome);
}

} // namespace

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_data_folder.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// The three variables as set (nullopt: unset) and the data folder they give.
struct DataFolderRow {
    std::optional<std::string> appData;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    fs::path expected;
};

// Restores the variables the tests below change.
class AppDataFolderTest : public ::testing::Test {
protected:
    ~AppDataFolderTest() override {
        for (const auto& [name, value] : saved) {
            setOrUnset(name, value);
        }
    }

    void set(const std::optional<std::string>& appData, const std::optional<std::string>& xdgDataHome,
             const std::optional<std::string>& home) {
        setOrUnset("APPDATA", appData);
        setOrUnset("XDG_DATA_HOME", xdgDataHome);
        setOrUnset("HOME", home);
    }

    void expectFolders(const std::vector<DataFolderRow>& rows) {
        for (const DataFolderRow& row : rows) {
            SCOPED_TRACE(row.appData.value_or("-") + " " + row.xdgDataHome.value_or("-") + " " +
                         row.home.value_or("-"));
            set(row.appData, row.xdgDataHome, row.home);
            EXPECT_EQ(telvoran::platform::appDataFolder(), row.expected);
        }
    }

    static std::optional<std::string> current(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    // The effective user's home as the password database gives it.
    static fs::path passwordHome() {
        const passwd* entry = ::getpwuid(::geteuid());
        return entry != nullptr && entry->pw_dir != nullptr ? fs::path(entry->pw_dir) : fs::path();
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved = {
        {"APPDATA", current("APPDATA")}, {"XDG_DATA_HOME", current("XDG_DATA_HOME")}, {"HOME", current("HOME")}};
};

// XDG_DATA_HOME and HOME count only as absolute paths, as the XDG base
// directory rules say; a relative one would name another folder in every
// working folder. Without a usable HOME the password database's home is
// taken. APPDATA is taken as given, relative to a working folder of the
// user's own.
TEST_F(AppDataFolderTest, OnlyAbsoluteXdgDataHomeAndHomeCount) {
    const telvoran::testing::TempFolder folder;
    const telvoran::testing::CurrentFolder inside(folder.path());
    const std::string app = (folder.path() / "app").string();
    const std::string xdg = (folder.path() / "xdg").string();
    const std::string home = (folder.path() / "home").string();
    const fs::path fromDatabase = passwordHome() / ".local" / "share";
    const std::vector<DataFolderRow> rows = {
        {app, xdg, home, app},
        {"relative", xdg, home, "relative"},
        {std::nullopt, xdg, home, xdg},
        {std::nullopt, "xdg", home, fs::path(home) / ".local" / "share"},
        {std::nullopt, "", home, fs::path(home) / ".local" / "share"},
        {std::nullopt, "xdg", "home", fromDatabase},
        {std::nullopt, std::nullopt, std::nullopt, fromDatabase},
    };
    expectFolders(rows);
}

// Root started with an ordinary user's environment (`sudo -E`, `su -m`):
// each variable that names that user's place is passed over, and root's own
// home from the password database is used, as a plain `sudo` gives.
TEST_F(AppDataFolderTest, AnotherUsersPlacesArePassedOver) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const telvoran::testing::TempFolder folder;
    const fs::path theirs = folder.path() / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const fs::path ours = folder.path() / "ours";
    fs::create_directory(ours);
    const fs::path fromDatabase = passwordHome() / ".local" / "share";
    const std::vector<DataFolderRow> rows = {
        {std::nullopt, std::nullopt, theirs.string(), fromDatabase},
        {std::nullopt, (theirs / ".local" / "share").string(), theirs.string(), fromDatabase},
        {std::nullopt, (theirs / "data").string(), ours.string(), ours / ".local" / "share"},
        {theirs.string(), std::nullopt, ours.string(), ours / ".local" / "share"},
        {(theirs / "missing" / "appdata").string(), (ours / "data").string(), theirs.string(), ours / "data"},
    };
    expectFolders(rows);
}

// A missing folder in one that every user shares (such as /tmp) is nobody's
// own place, not even that of the shared folder's owner: made by a root run
// with a user's environment, it would be root's and lock the user out.
TEST_F(AppDataFolderTest, AMissingFolderInASharedOneIsPassedOver) {
    const telvoran::testing::TempFolder folder;
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string home = (folder.path() / "home").string();
    const std::vector<DataFolderRow> rows = {
        {std::nullopt, (shared / "data").string(), home, fs::path(home) / ".local" / "share"},
        {(shared / "appdata").string(), std::nullopt, home, fs::path(home) / ".local" / "share"},
        {std::nullopt, std::nullopt, shared.string(), passwordHome() / ".local" / "share"},
    };
    expectFolders(rows);
}

} // namespace

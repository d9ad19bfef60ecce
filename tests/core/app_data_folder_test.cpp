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

// A choice as "origin: folder", with " refused: why" when it is refused.
std::string describe(const telvoran::platform::DataFolderChoice& choice) {
    std::string text = choice.origin + ": " + choice.folder.string();
    if (!choice.refused.empty()) {
        text += " refused: " + choice.refused;
    }
    return text;
}

constexpr const char* kHomeData = "the user's data folder: ";
constexpr const char* kNotOwn = " refused: not a place of the user's own";

// The three variables as set (nullopt: unset) and the choices they give.
struct DataFolderRow {
    std::optional<std::string> appData;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::vector<std::string> expected;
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
            std::vector<std::string> choices;
            for (const auto& choice : telvoran::platform::dataFolderChoices()) {
                choices.push_back(describe(choice));
            }
            EXPECT_EQ(choices, row.expected);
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

// APPDATA, XDG_DATA_HOME and ~/.local/share, in that order. XDG_DATA_HOME
// and HOME count only as absolute paths, as the XDG base directory rules
// say; a relative one would name another folder in every working folder,
// and a relative XDG_DATA_HOME set by the user is refused with that reason.
// Without a usable HOME the password database's home is taken. APPDATA is
// taken as given, relative to a working folder of the user's own. A folder
// named twice is one choice.
TEST_F(AppDataFolderTest, TheChoicesInOrderWithOnlyAbsoluteXdgDataHomeAndHome) {
    const telvoran::testing::TempFolder folder;
    const telvoran::testing::CurrentFolder inside(folder.path());
    const std::string app = (folder.path() / "app").string();
    const std::string xdg = (folder.path() / "xdg").string();
    const std::string home = (folder.path() / "home").string();
    const std::string homeData = kHomeData + (fs::path(home) / ".local" / "share").string();
    const std::string fromDatabase = kHomeData + (passwordHome() / ".local" / "share").string();
    const std::string xdgChoice = "XDG_DATA_HOME: " + xdg;
    const std::string relativeXdg = "XDG_DATA_HOME: xdg refused: not an absolute path";
    const std::vector<DataFolderRow> rows = {
        {app, xdg, home, {"APPDATA: " + app, xdgChoice, homeData}},
        {"relative", xdg, home, {"APPDATA: relative", xdgChoice, homeData}},
        {std::nullopt, xdg, home, {xdgChoice, homeData}},
        {std::nullopt, "xdg", home, {relativeXdg, homeData}},
        {std::nullopt, "", home, {homeData}},
        {std::nullopt, "xdg", "home", {relativeXdg, fromDatabase}},
        {std::nullopt, std::nullopt, std::nullopt, {fromDatabase}},
        {std::nullopt, (fs::path(home) / ".local" / "share").string(), home,
         {"XDG_DATA_HOME: " + (fs::path(home) / ".local" / "share").string()}},
    };
    expectFolders(rows);
}

// Root started with an ordinary user's environment (`sudo -E`, `su -m`):
// each variable that names that user's place is refused, and root's own
// home from the password database is used, as a plain `sudo` gives.
TEST_F(AppDataFolderTest, AnotherUsersPlacesAreRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const telvoran::testing::TempFolder folder;
    const fs::path theirs = folder.path() / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const fs::path ours = folder.path() / "ours";
    fs::create_directory(ours);
    const std::string fromDatabase = kHomeData + (passwordHome() / ".local" / "share").string();
    const std::string ourData = kHomeData + (ours / ".local" / "share").string();
    const std::vector<DataFolderRow> rows = {
        {std::nullopt, std::nullopt, theirs.string(), {fromDatabase}},
        {std::nullopt, (theirs / ".local" / "share").string(), theirs.string(),
         {"XDG_DATA_HOME: " + (theirs / ".local" / "share").string() + kNotOwn, fromDatabase}},
        {std::nullopt, (theirs / "data").string(), ours.string(),
         {"XDG_DATA_HOME: " + (theirs / "data").string() + kNotOwn, ourData}},
        {theirs.string(), std::nullopt, ours.string(), {"APPDATA: " + theirs.string() + kNotOwn, ourData}},
        {(theirs / "missing" / "appdata").string(), (ours / "data").string(), theirs.string(),
         {"APPDATA: " + (theirs / "missing" / "appdata").string() + kNotOwn,
          "XDG_DATA_HOME: " + (ours / "data").string(), fromDatabase}},
    };
    expectFolders(rows);
}

// A missing folder in one that every user shares (such as /tmp) is nobody's
// own place, not even that of the shared folder's owner: made by a root run
// with a user's environment, it would be root's and lock the user out.
TEST_F(AppDataFolderTest, AMissingFolderInASharedOneIsRefused) {
    const telvoran::testing::TempFolder folder;
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string home = (folder.path() / "home").string();
    const std::string homeData = kHomeData + (fs::path(home) / ".local" / "share").string();
    const std::vector<DataFolderRow> rows = {
        {std::nullopt, (shared / "data").string(), home,
         {"XDG_DATA_HOME: " + (shared / "data").string() + kNotOwn, homeData}},
        {(shared / "appdata").string(), std::nullopt, home,
         {"APPDATA: " + (shared / "appdata").string() + kNotOwn, homeData}},
        {std::nullopt, std::nullopt, shared.string(), {kHomeData + (passwordHome() / ".local" / "share").string()}},
    };
    expectFolders(rows);
}

} // namespace

/*
 * Tests for the safe_append folder walk: open_own_folder, open_own_subfolder and FolderDescriptor.
 * A test-local mkdirat replaces the library call, so a hook can make a level between the walk's
 * look and its own mkdirat. The link test builds an OwnedTree with MachineLinks. Each row's walk
 * runs as the user through textFromRestrictedChild and returns outcome()'s text. That text is
 * compared with the row's expected text, and a row's untouched folder must stay empty.
 */
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "safe_append/folder_chain.h"
#include "support/owned_tree.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using safe_append::FolderDescriptor;
using safe_append::OpenedFolder;
using telvoran::testing::MachineLinks;
using telvoran::testing::OwnedTree;
using telvoran::testing::Owner;
using telvoran::testing::TempFolder;

// What another process does just before the walk makes a level; nothing
// when empty.
std::function<void(int folder, const char* name)> beforeMakingALevel;

}  // namespace

// The walk's own mkdirat comes here first, so that a test can make the
// level in between, as another process may.
extern "C" int mkdirat(int folder, const char* name, mode_t mode) noexcept {
    // With no hook set, for example in every test that doesn't set beforeMakingALevel, this goes
    // straight to the kernel.
    if (beforeMakingALevel) {
        beforeMakingALevel(folder, name);
    }
    // The raw syscall reaches the kernel's mkdirat without calling this function again.
    return static_cast<int>(::syscall(SYS_mkdirat, folder, name, mode));
}

namespace {

// The check needs both parts: F_GETFD fails with EBADF only when no open file sits at fd.
bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// held starts with no path and other with "/". After the move, held has other's descriptor and
// path, other is no longer valid, and held's old descriptor is closed.
TEST(FolderDescriptorTest, AMoveAssignmentClosesTheDescriptorItReplaces) {
    FolderDescriptor held(::open("/", O_PATH | O_CLOEXEC));
    const int replaced = held.get();
    ASSERT_GE(replaced, 0);
    FolderDescriptor other(::open("/", O_PATH | O_CLOEXEC), "/");
    const int taken = other.get();
    held = std::move(other);
    EXPECT_TRUE(isClosed(replaced));
    EXPECT_EQ(held.get(), taken);
    EXPECT_EQ(held.path(), "/");
    EXPECT_FALSE(other.valid());
}

// Another process may make a missing level between the walk's look and its
// own mkdirat: the walk goes on into what was made, checked as any level.
TEST(FolderWalkTest, ALevelMadeMeanwhileIsWalkedOnAndChecked) {
    // With the temp folder open to its owner alone, only the level made in between decides each
    // row.
    const TempFolder folder;
    fs::permissions(folder.path(), fs::perms::owner_all);
    struct Row {
        const char* what;
        mode_t madeWith;
        std::string error;
    };
    for (const Row& row : {Row{"for the user alone", 0700, ""},
                           Row{"open to other users", 0777, "other users may write to it"}}) {
        SCOPED_TRACE(row.what);
        const fs::path level = folder.path() / "level";
        beforeMakingALevel = [&](int parent, const char* name) {
            // The level is made with 0700 and then set with fchmodat. The umask lowers mkdirat's
            // mode but not fchmodat's, so 0777 really reaches the folder.
            ASSERT_EQ(::syscall(SYS_mkdirat, parent, name, 0700), 0);
            ASSERT_EQ(::fchmodat(parent, name, row.madeWith, 0), 0);
        };
        // The hook runs for every mkdirat the walk makes, "level" and then "inner". Each time the
        // walk's own call then finds the folder already there.
        const OpenedFolder opened = safe_append::open_own_folder(level / "inner", {.make_missing = true});
        // Cleared so that later mkdirat calls in this binary go straight to the kernel.
        beforeMakingALevel = nullptr;
        if (row.error.empty()) {
            EXPECT_TRUE(opened.folder.valid()) << opened.error;
            EXPECT_EQ(opened.folder.path(), level / "inner");
        } else {
            // A refusal reads "<path>: <why>", with the path of the level that failed the check.
            EXPECT_EQ(opened.error, level.string() + ": " + row.error);
            // The walk stopped at the level it refused, so "inner" was never made.
            EXPECT_FALSE(fs::exists(level / "inner"));
        }
        fs::remove_all(level);
    }
}

// Where the kernel says the open folder lies, and whether the walk says so
// too: "at <path>", or "refused: <why>".
std::string outcome(const OpenedFolder& opened) {
    // A refusal carries only the walk's error, since there is no descriptor to look up.
    if (!opened.folder.valid()) {
        return "refused: " + opened.error;
    }
    // The /proc/self/fd entry gives the kernel's own path for the open descriptor.
    const fs::path where = fs::read_symlink("/proc/self/fd/" + std::to_string(opened.folder.get()));
    // Adding "(says ...)" only on a mismatch means an expected "at <path>" also checks the walk's
    // path().
    const std::string says = where == opened.folder.path() ? "" : " (says " + opened.folder.path().string() + ")";
    return "at " + where.string() + says;
}

// The walk follows a link as the kernel's protected_symlinks would, as an
// ordinary user: root's or the user's link in a folder nobody else may write
// to, the user's own in a sticky shared one; its target walked with the same
// checks. Everything else is refused, and nothing is made where it points.
TEST(FolderWalkTest, LinksAreFollowedWhereTheKernelWouldTrustThem) {
    const OwnedTree tree;
    const fs::path root = tree.root();
    const MachineLinks machine(tree);
    const fs::path& home = machine.home;
    const fs::path& nfsHome = machine.nfsHome;
    const fs::path& data = machine.data;
    const fs::path& cache = machine.cache;
    const fs::path& untouchedOwn = machine.untouched;
    // The user's folder with mode 0777: other users may write to it, so a walk into it through a
    // link is refused.
    const fs::path open = tree.folder("open", Owner::user, 0777);

    const fs::path h = "var/home/user";
    tree.folder(h / "dotfiles", Owner::user, 0700);
    const fs::path dotShare = tree.folder(h / "dotfiles/share", Owner::user, 0700);
    const fs::path dotCompany = tree.folder(h / "dotfiles/A", Owner::user, 0700);
    tree.folder(h / ".local", Owner::user, 0700);
    tree.link(h / ".local/share", "../dotfiles/share", Owner::user);
    tree.folder(h / "data", Owner::user, 0700);
    tree.link(h / "data/A", "../dotfiles/A", Owner::user);
    tree.link(h / ".cache", cache, Owner::user);
    // The link points at a folder that doesn't exist yet. Its row expects the walk to make it
    // through the link.
    tree.link(h / "dangling", data / "made-through-link", Owner::user);
    tree.link(h / "open", open, Owner::user);
    tree.link(h / "loop-a", "loop-b", Owner::user);
    tree.link(h / "loop-b", "loop-a", Owner::user);
    // Links chain-0 to chain-39 each point to the next, and chain-40 points to cache. From chain-1
    // that is 40 links and the walk arrives. From chain-0 it is 41, refused at chain-40.
    for (int link = 0; link < 40; ++link) {
        tree.link(h / ("chain-" + std::to_string(link)), "chain-" + std::to_string(link + 1), Owner::user);
    }
    tree.link(h / "chain-40", cache, Owner::user);
    // The 64 "../" climb to "/" and stay there. The rest of the link, cache's path without its
    // leading slash, then leads to cache.
    std::string climb;
    for (int level = 0; level < 64; ++level) {
        climb += "../";
    }
    tree.link(h / "up", climb + cache.relative_path().string(), Owner::user);
    // Owned by root, with mode 01777: shared and sticky, so the user's own link inside it is
    // followed.
    tree.folder("tmp", Owner::root, 01777);
    tree.link("tmp/mine", cache, Owner::user);

    struct Row {
        const char* what;
        fs::path path;
        bool make = false;
        // Opened inside `path`, when set.
        std::optional<std::string> subfolder;
        std::string expected;
        // Where a refused link points: nothing may be made there.
        fs::path untouched;
        bool anotherUser = false;
        // The subfolder's parent opened as a plain descriptor, without its path.
        bool plainParent = false;
    };
    std::vector<Row> rows = {
        {"root's relative link on the way", root / "home/user", false, {}, "at " + home.string()},
        {"root's absolute link on the way, a level made beyond it", root / "u/user/logs", true, {},
         "at " + (nfsHome / "logs").string()},
        {"the user's own link with \"..\" as the last level", home / ".local/share", false, {},
         "at " + dotShare.string()},
        {"the user's own link with \"..\" on the way, levels made beyond it", home / ".local/share/A/B", true, {},
         "at " + (dotShare / "A/B").string()},
        {"the user's own link to a folder of hers elsewhere", home / ".cache/quistrel", true, {},
         "at " + (cache / "quistrel").string()},
        {"the user's own link to a missing folder of hers", home / "dangling", true, {},
         "at " + (data / "made-through-link").string()},
        {"the user's own link in a shared sticky folder", root / "tmp/mine", false, {}, "at " + cache.string()},
        {"a link that climbs above \"/\" stays there", home / "up", false, {}, "at " + cache.string()},
        {"40 links", home / "chain-1", false, {}, "at " + cache.string()},
        {"the user's own link in a subfolder climbing out of it", home / "data", true, "A",
         "at " + dotCompany.string()},
        {"the user's own link into a folder others may write to", home / "open/x", true, {},
         "refused: " + open.string() + ": other users may write to it", open},
        {"a loop of links", home / "loop-a", false, {}, "refused: too many links"},
        {"41 links", home / "chain-0", false, {}, "refused: " + (home / "chain-40").string() + ": too many links"},
        {"a link climbing out of a subfolder opened without its path", home / "data", true, "A",
         "refused: a link climbs (\"..\") out of a folder whose path is unknown", {}, false, true},
    };
    // These rows need a second user to own links and folders, so they run only where OwnedTree
    // says one can exist.
    if (OwnedTree::anotherUserPossible()) {
        const fs::path theirs = tree.folder("theirs", Owner::anotherUser, 0755);
        tree.link(h / "theirs", theirs, Owner::user);
        // Another user's link on the way to the user's home must be refused, even though it points
        // to a good folder.
        tree.link("lent", "var/home", Owner::anotherUser);
        tree.link("tmp/lent", untouchedOwn, Owner::anotherUser);
        tree.folder(h / "shared", Owner::user, 01777);
        // Root's link in the user's sticky shared folder matches neither the user nor the folder's
        // owner, so it is refused.
        tree.link(h / "shared/roots", untouchedOwn, Owner::root);
        rows.push_back({"another user's link on the way", root / "lent/user", false, {},
                        "refused: " + (root / "lent").string() + ": a link of another user"});
        rows.push_back({"another user's link in a shared sticky folder to the user's own folder", root / "tmp/lent",
                        true, "x", "refused: a link of another user", untouchedOwn});
        rows.push_back({"root's link in a shared sticky folder of the user's", home / "shared/roots", true, {},
                        "refused: a link in a shared folder made by neither the user nor the folder's owner",
                        untouchedOwn});
        rows.push_back({"the user's own link into another user's folder", home / "theirs/x", true, {},
                        "refused: " + theirs.string() + ": belongs to another user", theirs});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The walk runs as the user under OwnedTree::asTheUser(), and only the outcome text comes
        // back for comparison.
        const auto walked = telvoran::testing::textFromRestrictedChild(OwnedTree::asTheUser(), [&] {
            if (!row.subfolder) {
                return outcome(safe_append::open_own_folder(row.path, {.make_missing = row.make}));
            }
            if (row.plainParent) {
                // A descriptor opened this way has no path. Link A's "../dotfiles/A" then has
                // nothing to climb from, and the walk must refuse it.
                const FolderDescriptor parent(::open(row.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                return outcome(safe_append::open_own_subfolder(parent, *row.subfolder, row.make));
            }
            // A parent opened by the walk keeps its path, so the same "../dotfiles/A" resolves to
            // dotCompany.
            const OpenedFolder parent = safe_append::open_own_folder(row.path);
            // A refused parent ends the row with its own refusal.
            if (!parent.folder.valid()) {
                return outcome(parent);
            }
            return outcome(safe_append::open_own_subfolder(parent.folder, *row.subfolder, row.make));
        });
        EXPECT_EQ(walked, row.expected);
        // Where a refused link pointed, nothing may have been made, even with make set.
        if (!row.untouched.empty()) {
            EXPECT_TRUE(fs::is_empty(row.untouched));
        }
    }
}

}  // namespace

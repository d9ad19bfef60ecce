#pragma once
// A tree of folders and links whose owners and modes are what the folder
// walk judges, to be walked by a child run as an ordinary user (see
// asTheUser). Made by root, the user is 65534 and another user 65533; made
// by an ordinary user, the user is herself and root's parts are hers too
// (the walk trusts root and the user alike), and nothing can be another
// user's.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/restricted_child.h"
#include "support/temp_folder.h"

namespace telvoran::testing {

enum class Owner { root, user, anotherUser };

class OwnedTree {
public:
    OwnedTree() { setMode(m_folder.path(), 0755); }

    // Whether a part may belong to another user: only root can give it.
    static bool anotherUserPossible() { return ::geteuid() == 0; }
    static uid_t user() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
    // A child run as the user.
    static ChildLimits asTheUser() {
        ChildLimits limits;
        if (::geteuid() == 0) {
            limits.user = user();
        }
        return limits;
    }

    // Root's folder, open for every user to pass through.
    const std::filesystem::path& root() const { return m_folder.path(); }

    std::filesystem::path folder(const std::filesystem::path& relative, Owner owner, mode_t mode) const {
        const std::filesystem::path made = root() / relative;
        std::filesystem::create_directory(made);
        setMode(made, mode);
        give(made, owner);
        return made;
    }

    std::filesystem::path link(const std::filesystem::path& relative, const std::filesystem::path& target,
                               Owner owner) const {
        const std::filesystem::path made = root() / relative;
        std::filesystem::create_symlink(target, made);
        give(made, owner);
        return made;
    }

private:
    static void setMode(const std::filesystem::path& path, mode_t mode) {
        if (::chmod(path.c_str(), mode) != 0) {
            throw std::runtime_error("chmod failed: " + path.string());
        }
    }

    static uid_t idOf(Owner owner) {
        if (::geteuid() != 0) {
            if (owner == Owner::anotherUser) {
                throw std::logic_error("only root can give a part to another user");
            }
            return ::geteuid();
        }
        switch (owner) {
            case Owner::root:
                return 0;
            case Owner::user:
                return user();
            case Owner::anotherUser:
                break;
        }
        return 65533;
    }

    static void give(const std::filesystem::path& path, Owner owner) {
        const uid_t id = idOf(owner);
        if (id != ::geteuid() && ::lchown(path.c_str(), id, id) != 0) {
            throw std::runtime_error("lchown failed: " + path.string());
        }
    }

    TempFolder m_folder;
};

// The links real machines have on the way to a user's folders, laid out in
// a tree: root's "home" -> "var/home" (atomic desktop systems) to the user's
// home "var/home/user", root's automount link "u/user" -> "nfs/user", and
// "data/user", a folder of hers on another disk, with two folders in it for
// her links to point at.
struct MachineLinks {
    explicit MachineLinks(const OwnedTree& tree)
        : home(layOutHome(tree)), nfsHome(layOutAutomount(tree)), data(layOutData(tree)),
          cache(tree.folder("data/user/cache", Owner::user, 0700)),
          untouched(tree.folder("data/user/untouched", Owner::user, 0700)) {}

    std::filesystem::path home;
    std::filesystem::path nfsHome;
    std::filesystem::path data;
    std::filesystem::path cache;
    // Never written: refused links point at it.
    std::filesystem::path untouched;

private:
    static std::filesystem::path layOutHome(const OwnedTree& tree) {
        tree.folder("var", Owner::root, 0755);
        tree.folder("var/home", Owner::root, 0755);
        tree.link("home", "var/home", Owner::root);
        return tree.folder("var/home/user", Owner::user, 0700);
    }
    static std::filesystem::path layOutAutomount(const OwnedTree& tree) {
        tree.folder("nfs", Owner::root, 0755);
        const std::filesystem::path nfsHome = tree.folder("nfs/user", Owner::user, 0700);
        tree.folder("u", Owner::root, 0755);
        tree.link("u/user", nfsHome, Owner::root);
        return nfsHome;
    }
    static std::filesystem::path layOutData(const OwnedTree& tree) {
        tree.folder("data", Owner::root, 0755);
        return tree.folder("data/user", Owner::user, 0700);
    }
};

} // namespace telvoran::testing

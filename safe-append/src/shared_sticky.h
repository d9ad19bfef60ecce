#pragma once
// What makes a folder one every user shares, such as /tmp: everyone may
// make names in it, and its sticky bit keeps each user's names their own.
#include <sys/stat.h>

namespace safe_append {

inline bool is_shared_sticky(const struct stat& status) {
    return S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
}

}  // namespace safe_append

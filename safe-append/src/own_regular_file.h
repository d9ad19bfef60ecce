#pragma once
// The check both the log's append and its copy's read make on the open
// descriptor, so that what is checked is what is used, whatever happens to
// the name afterwards.
#include <string>

#include <sys/stat.h>

namespace safe_append {

// Why the open file is not the user's own plain file, or empty: it must be
// a regular file that the effective user owns and that has no other name
// (a hard link planted in a shared folder could name any of the user's
// files, the kernel's guard against it being off). `status` is filled in.
std::string not_own_regular_file(int fd, struct stat& status);

}  // namespace safe_append

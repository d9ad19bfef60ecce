#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "safe_append/folder_chain.h"

namespace quistrel {

// How many names a log may take in one folder before the folder is passed
// over: "<stem>.log", then "<stem>-2.log" to "<stem>-9.log".
inline constexpr int kLogNamesTried = 9;

struct OpenedLog {
    // -1 when no name could be opened.
    int fd = -1;
    std::filesystem::path path;
    // Why the usual name was refused, when another was taken; or, with no
    // descriptor, why no name could be opened.
    std::optional<std::string> refused_name;
};

// The first of the log names that opens as the user's own plain file in
// `opened`, the open `folder` as it was checked: whatever is renamed over
// `folder` meanwhile, the log lands in the folder checked. A name the
// user's own backup hard-linked, or anything else left at it, then leaves
// the program its log.
OpenedLog open_first_usable_log(const std::filesystem::path& folder, const safe_append::FolderDescriptor& opened,
                                std::string_view stem);

}  // namespace quistrel

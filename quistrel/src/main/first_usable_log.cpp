/*
 * Tries the log names in order inside the folder already opened and keeps the first that opens,
 * with the first refusal kept as the reason.
 */
#include "main/first_usable_log.h"

#include <fmt/format.h>

#include "safe_append/open_for_append.h"

namespace quistrel {

OpenedLog open_first_usable_log(const std::filesystem::path& folder, const safe_append::FolderDescriptor& opened,
                                std::string_view stem) {
    OpenedLog log;
    for (int number = 1; number <= kLogNamesTried; ++number) {
        const auto path =
            folder / (number == 1 ? fmt::format("{}.log", stem) : fmt::format("{}-{}.log", stem, number));
        auto attempt = safe_append::open_for_append_in(opened, path);
        if (attempt.fd >= 0) {
            log.fd = attempt.fd;
            log.path = path;
            return log;
        }
        // Only the first refusal, that of the usual name, is kept; the reasons for later names are
        // dropped.
        if (!log.refused_name) log.refused_name = std::move(attempt.error);
    }
    return log;
}

}  // namespace quistrel

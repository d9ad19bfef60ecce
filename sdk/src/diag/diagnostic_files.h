#pragma once
// The log copy and the diagnostic summary: both are line-by-line copies of
// the current log file into a second file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace VideoConsoleCore {

// Copies `source` line by line into `destination`, which is replaced only
// by a whole copy: a link at its name is replaced, never followed, and a
// copy that fails leaves nothing. The source is read only when it is a
// regular file of the user's own with one link (a link at its name is not
// followed, a FIFO never holds the copy), and only as far as it reached when
// the copy began. Without such a source the destination is made empty.
// True only when the whole source was copied.
bool copyLogLines(const std::filesystem::path& source, const std::filesystem::path& destination);

// The longest e-mail text a summary's file name takes.
inline constexpr size_t kMaxSummaryEmailLength = 200;

// The e-mail text as one safe file-name part: letters, digits and
// ". _ @ + -" are kept, every other byte becomes "_". Nothing for a text
// that would still name a folder ("." or ".."), is empty or is longer than
// kMaxSummaryEmailLength.
std::optional<std::string> safeSummaryNamePart(std::string_view email);

// The model text of a device type at the front of a summary's name.
std::string_view summaryModelText(uint8_t deviceType);

} // namespace VideoConsoleCore

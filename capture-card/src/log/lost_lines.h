#pragma once

#include <filesystem>
#include <string>

namespace capture_card::logging {

// One of the program's files (its log, its console file) could not take a
// line: a full disk, a quota, the file-size limit, an I/O error (`error`,
// an errno value). Says so as a notice, naming the file and the error, and marks that lines were
// lost. Each file's writer calls it at its first loss only, and keeps
// trying later lines, since space may come back.
void report_lost_lines(const std::filesystem::path& file, int error);

// Whether any file of the program lost a line in this run.
bool lines_lost();

// Notices `line` too once lines were lost, so that what the log should have
// said (the update's outcome) is not lost with it.
void notice_when_lines_lost(const std::string& line);

}  // namespace capture_card::logging

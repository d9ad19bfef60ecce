#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spdlog/details/log_msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/expected.h"
#include "log/log_file.h"
#include "log/lost_lines.h"
#include "log/notice.h"
#include "main_fixture.h"
#include "safe_append/folder_chain.h"
#include "safe_append/open_for_append.h"
#include "support/restricted_child.h"

namespace quistrel::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// The log at `path` opened as the program opens it: its folder walked and
// checked, the file opened inside the folder so checked.
capture_card::Expected<spdlog::sink_ptr, std::string> open_log_file(const std::filesystem::path& path) {
    const auto opened = safe_append::open_own_folder(path.parent_path());
    if (!opened.folder.valid()) return opened.error;
    auto file = safe_append::open_for_append_in(opened.folder, path);
    if (file.fd < 0) return std::move(file.error);
    return capture_card::logging::log_file_sink(file.fd, path);
}

void write_record(const spdlog::sink_ptr& sink, const char* message) {
    sink->log(spdlog::details::log_msg("quistrel", spdlog::level::info, message));
}

class LogFileTest : public FolderTest {
protected:
    std::filesystem::path log_path() const { return folder / "quistrel.log"; }
};

TEST_F(LogFileTest, ASecondStartAppendsToTheLinesOfTheFirst) {
    std::ofstream(log_path(), std::ios::binary) << "earlier line\r\n";
    for (const char* message : {"first start", "second start"}) {
        auto sink = open_log_file(log_path());
        ASSERT_TRUE(sink) << sink.error();
        write_record(*sink, message);
    }
    const auto text = read_file(log_path());
    EXPECT_THAT(text, ::testing::StartsWith("earlier line\r\n"));
    EXPECT_THAT(text, HasSubstr(" UTC - INFO first start\r\n"));
    EXPECT_THAT(text, EndsWith(" UTC - INFO second start\r\n"));
}

TEST_F(LogFileTest, ANewFileIsReadableByItsOwnerOnly) {
    ASSERT_TRUE(open_log_file(log_path()));
    struct stat status {};
    ASSERT_EQ(::stat(log_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
}

TEST_F(LogFileTest, RefusesAnythingButARegularFileAndLeavesItAlone) {
    const auto target = folder / "target";
    std::ofstream(target) << "not ours to write";
    struct Case {
        const char* what;
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& target);
        const char* reason;
    };
    for (const auto& [what, plant, reason] : {
             Case{"symbolic link", [](const auto& at, const auto& to) { std::filesystem::create_symlink(to, at); },
                  "Too many levels of symbolic links"},
             Case{"folder", [](const auto& at, const auto&) { std::filesystem::create_directory(at); },
                  "Is a directory"},
             Case{"named pipe", [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
                  "No such device or address"},
         }) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(log_path());
        plant(log_path(), target);
        const auto sink = open_log_file(log_path());
        ASSERT_FALSE(sink);
        EXPECT_EQ(sink.error(), log_path().string() + ": " + reason);
    }
    EXPECT_EQ(read_file(target), "not ours to write");
}

TEST_F(LogFileTest, RefusesAFileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    std::ofstream(log_path()) << "";
    ASSERT_EQ(::chown(log_path().c_str(), 65534, 65534), 0);
    const auto sink = open_log_file(log_path());
    ASSERT_FALSE(sink);
    EXPECT_EQ(sink.error(), log_path().string() + ": belongs to another user");
}

// Where the child process of a case keeps the notices it would say.
std::filesystem::path notices_file;

void keep_notice(const std::string& line) { std::ofstream(notices_file, std::ios::app) << line << "\n"; }

// A log that stops taking lines: the first line it cannot take, whole or in
// part, is said once, naming the file and the error, and marks that lines
// were lost; later lines are still tried, since space may come back. Each
// row runs in a child process: the file-size limit and the mark are the
// whole process's.
TEST_F(LogFileTest, ALineTheLogCannotTakeIsSaidOnceAndLaterLinesAreTried) {
    constexpr off_t kLimit = 64 << 10;
    notices_file = folder / "notices.txt";
    struct Row {
        const char* what;
        std::filesystem::path file;
        const char* error;
        // What the child does before its lines: the file almost at the limit.
        std::function<void(const std::filesystem::path&)> prepare;
        // Gives the file room again; none where nothing can.
        std::function<void(const std::filesystem::path&)> make_room;
    };
    const Row rows[] = {
        {"a full disk", "/dev/full", "No space left on device", [](const auto&) {}, nullptr},
        {"the file-size limit mid-line", log_path(), "File too large",
         [&](const auto& path) {
             std::ofstream(path) << "";
             std::filesystem::resize_file(path, kLimit - 10);
         },
         [](const auto& path) { std::filesystem::resize_file(path, 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(notices_file);
        row.prepare(row.file);
        const int result = telvoran::testing::runInRestrictedChild({.fileSizeLimit = kLimit}, [&] {
            capture_card::logging::set_notice_writer(keep_notice);
            const int fd = ::open(row.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) return 2;
            const auto sink = capture_card::logging::log_file_sink(fd, row.file);
            if (capture_card::logging::lines_lost()) return 3;
            write_record(sink, "a line past the limit");
            write_record(sink, "a second line past it");
            if (row.make_room) row.make_room(row.file);
            write_record(sink, "space came back");
            return capture_card::logging::lines_lost() ? 0 : 4;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(read_file(notices_file),
                  row.file.string() + ": a line could not be written (" + row.error + "); lines are lost from now on\n");
        if (row.make_room) {
            EXPECT_THAT(read_file(row.file), EndsWith(" UTC - INFO space came back\r\n"));
        }
    }
}

}  // namespace
}  // namespace quistrel::testing

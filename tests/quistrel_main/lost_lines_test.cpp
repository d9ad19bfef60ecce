// The program as a whole, with the real library and one simulated TARN card,
// running an update while its files stop taking lines: what it says on the
// standard error it was started with. Each case runs the program in a child
// process of its own.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main_fixture.h"
#include "platform/clock.h"
#include "whole_program.h"
#include "window_lookup.h"

namespace quistrel::testing {
namespace {

using ::testing::ExitedWithCode;
using ::testing::UnorderedElementsAreArray;

constexpr off_t kFileSizeLimit = 1 << 20;

// Once the card shows, clicks Update, then closes the window until it
// closes: it does once the update has ended. Only in the child process that
// asks for it.
void update_and_close() {
    if (qEnvironmentVariableIsEmpty("QUISTREL_TEST_UPDATE_AND_CLOSE")) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [clicked = false]() mutable {
        if (clicked) {
            QApplication::closeAllWindows();
            return;
        }
        const auto* version = find_in_window<QLabel>("version_label");
        if (version == nullptr || version->text() != QStringLiteral("0e.07.80.0202ff")) return;
        QTest::mouseClick(find_in_window<QPushButton>("update_button"), Qt::LeftButton);
        clicked = true;
    });
    timer->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(update_and_close)

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string read_shipped(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Where the program starts, the SDK's folder: the program's own, or one
// made from it in the test's folder.
using Start = std::filesystem::path (*)(const std::filesystem::path& program_folder,
                                        const std::filesystem::path& test_folder);

std::filesystem::path as_shipped(const std::filesystem::path& program_folder, const std::filesystem::path&) {
    return program_folder;
}

std::filesystem::path start_folder(const std::filesystem::path& program_folder, const std::filesystem::path& test_folder,
                                   const std::string& settings_change) {
    const auto start = test_folder / "start";
    std::filesystem::create_directory(start);
    std::string settings = read_shipped(program_folder / "setting.cfg");
    if (!settings_change.empty()) {
        const auto at = settings.find(settings_change.substr(0, settings_change.find('=') + 1));
        settings.replace(at, settings.find('\n', at) - at, settings_change);
    }
    std::ofstream(start / "setting.cfg") << settings;
    return start;
}

// The SDK finds no image to write, nor their list: the update fails.
std::filesystem::path without_the_images(const std::filesystem::path& program_folder,
                                         const std::filesystem::path& test_folder) {
    return start_folder(program_folder, test_folder, "");
}

// The SDK's settings turn its log file off.
std::filesystem::path with_the_sdk_log_off(const std::filesystem::path& program_folder,
                                           const std::filesystem::path& test_folder) {
    const auto start = start_folder(program_folder, test_folder, "EnableLocalLogging=0");
    for (const auto& entry : std::filesystem::directory_iterator(program_folder)) {
        if (entry.path().extension() == ".bin" || entry.path().filename() == "firmware_images.txt") {
            std::filesystem::copy_file(entry.path(), start / entry.path().filename());
        }
    }
    return start;
}

class LostLinesTest : public FolderTest {
protected:
    std::filesystem::path log() const { return folder / "quistrel.log"; }
    std::filesystem::path console() const { return folder / "quistrel-console.log"; }
    std::filesystem::path start_error() const { return folder / "start-error.txt"; }

    // The program started from its own folder (the test's, where the build
    // put the shipped files), or from a folder of the test's made by `start`;
    // its standard error a file, standard error sent to the console file as
    // main() sends it; the card is updated, then the window closed.
    [[noreturn]] void run_an_update(bool at_the_file_size_limit, Start start) const {
        const int errors = ::open(start_error().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errors < 0 || ::dup2(errors, STDERR_FILENO) != STDERR_FILENO) std::_Exit(125);
        if (at_the_file_size_limit) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{kFileSizeLimit, kFileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(125);
        }
        ::setenv("QUISTREL_TEST_UPDATE_AND_CLOSE", "1", 1);
        static telvoran::platform::VirtualClock clock;
        run_the_whole_program(folder, clock, start(program_folder(), folder));
    }
};

// Where the SDK's log is, as the start names it.
std::string sdk_log_line(const std::vector<std::string>& said) {
    for (const auto& line : said) {
        if (line.starts_with("quistrel: the SDK's log goes to ")) return line;
    }
    return {};
}

// Files that take every line: the start names both logs, nothing more.
// Files a few bytes short of the file-size limit as the update begins: one
// line for each, naming it and the error, and the update's outcome, which
// the log could not hold, last, whether the update succeeded or failed. The
// SDK without a log file: the start says so, and where its console lines
// say why.
TEST_F(LostLinesTest, EachFileThatLosesLinesIsNamedOnceAndTheOutcomeSaid) {
    struct Row {
        const char* what;
        bool at_the_file_size_limit;
        Start start;
        std::vector<std::string> also_said;
        bool sdk_logs = true;
    };
    const auto lost = [](const std::filesystem::path& file) {
        return "quistrel: " + file.string() + ": a line could not be written (File too large); lines are lost from now on";
    };
    for (const Row& row : {
             Row{"files that take every line", false, as_shipped, {}},
             Row{"files at the file-size limit", true, as_shipped,
                 {lost(log()), lost(console()), "quistrel: Firmware update success: true"}},
             Row{"files at the file-size limit, an update that fails", true, without_the_images,
                 {lost(log()), lost(console()), "quistrel: Firmware update error: SetFirmwarePath"}},
             Row{"the SDK without a log file",
                 false,
                 with_the_sdk_log_off,
                 {"quistrel: the SDK writes no log file; unless its settings turn it off, its console lines in " +
                  console().string() + " say why"},
                 false},
         }) {
        SCOPED_TRACE(row.what);
        for (const auto& file : {log(), console()}) {
            std::ofstream{file};
            if (row.at_the_file_size_limit) std::filesystem::resize_file(file, kFileSizeLimit - 10);
        }
        EXPECT_EXIT(run_an_update(row.at_the_file_size_limit, row.start), ExitedWithCode(0), "");
        const auto said = lines_of(read_file(start_error()));
        const std::string sdk_log = sdk_log_line(said);
        std::vector<std::string> expected = {"quistrel: the log goes to " + log().string()};
        if (row.sdk_logs) expected.push_back(sdk_log);
        expected.insert(expected.end(), row.also_said.begin(), row.also_said.end());
        EXPECT_THAT(said, UnorderedElementsAreArray(expected));
        if (!row.also_said.empty() && !said.empty()) {
            EXPECT_EQ(said.back(), row.also_said.back());
        }
        if (!row.at_the_file_size_limit) {
            EXPECT_THAT(read_file(log()), ::testing::HasSubstr(" - INFO Firmware update success: true\r\n"));
        }
        if (row.sdk_logs) {
            const std::filesystem::path sdk_log_file = sdk_log.substr(sdk_log.find(" goes to ") + 9);
            EXPECT_THAT(read_file(sdk_log_file), ::testing::HasSubstr("starting logger...")) << sdk_log;
        }
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
}

}  // namespace
}  // namespace quistrel::testing

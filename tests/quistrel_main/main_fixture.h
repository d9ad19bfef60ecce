/*
 * Gives each test a fresh folder under the system temporary folder, named from the test name and
 * process id, emptied before the test and removed after, plus a whole-file reader.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace quistrel::testing {

// A folder of the test's own, e.g. to serve as the temporary folder.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 (std::string("quistrel_main_") + test->name() + "_" + std::to_string(::getpid()));
        // Clears whatever an earlier run with the same name left behind.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Binary mode keeps CRLF line ends exactly as written, which the log tests compare.
    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path folder;
};

}  // namespace quistrel::testing

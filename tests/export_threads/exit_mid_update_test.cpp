// A caller that returns from main while an update runs: the process waits
// for the update, delivers its last record and exits normally.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/mcu_update_fixture.h"
#include "support/temp_folder.h"

namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

struct Finished {
    int exitStatus = -1;
    std::string output;
};

Finished runClient(const std::string& command) {
    Finished finished;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return finished;
    }
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        finished.output += chunk.data();
    }
    const int status = ::pclose(pipe);
    finished.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished;
}

TEST(ExitMidUpdate, TheProcessEndsAfterTheUpdateWithItsLastRecord) {
    telvoran::testing::TempFolder folder;
    const auto settings = folder.write("setting.cfg", "DevIDNum=1\nDevDrvID0=VID_ABCD&PID_2700\nFW_Overwrite=99\n"
                                                      "EnableLocalLogging=0\n");
    const auto image = telvoran::testing::mcuImage(0x900);
    const auto imagePath = folder.write("small.bin", std::string(image.begin(), image.end()));
    const std::string command = "cd '" + folder.path().string() + "' && TELVORAN_SIMULATED_CARDS=TARN '" +
                                EXIT_MID_UPDATE_CLIENT + "' '" + settings.string() + "' '" + imagePath.string() +
                                "'";

    const Finished finished = runClient(command);
    EXPECT_EQ(finished.exitStatus, 0) << finished.output;
    EXPECT_THAT(finished.output, StartsWith("Updating initialization\nstarted\n"));
    EXPECT_THAT(finished.output, EndsWith("UpdateCompleted\n"));
}

} // namespace

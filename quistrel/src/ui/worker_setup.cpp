#include "ui/worker_setup.h"

#include <system_error>

namespace quistrel::ui {
namespace {

std::optional<std::filesystem::path> program_folder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) return std::nullopt;
    return program.parent_path();
}

std::optional<std::filesystem::path> working_directory() {
    std::error_code error;
    auto directory = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    return directory;
}

}  // namespace

WorkerSetup setup_of_this_process(const capture_card::SdkFunctions& sdk) {
    return {program_folder(), working_directory(), &sdk};
}

}  // namespace quistrel::ui

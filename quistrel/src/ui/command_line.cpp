/*
 * Copies argv into strings and looks in them for the force switch.
 */
#include "ui/command_line.h"

#include <algorithm>

namespace quistrel::ui {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int index = 0; index < argc; ++index) arguments.emplace_back(argv[index]);
    return arguments;
}

bool force_update_requested(std::span<const std::string> arguments) {
    // Every argument, argv[0] too, is compared whole, so "--force=1" or "-fv" does not count.
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == "-f" || argument == "--force"; });
}

}  // namespace quistrel::ui

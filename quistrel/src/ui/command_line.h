#pragma once

#include <span>
#include <string>
#include <vector>

namespace quistrel::ui {

// The arguments as given, the program's path first.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Some argument is exactly "-f" or "--force": offer the update even to a card
// that already runs the shipped firmware.
bool force_update_requested(std::span<const std::string> arguments);

}  // namespace quistrel::ui

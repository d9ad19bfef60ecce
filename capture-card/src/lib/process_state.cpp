#include "lib/process_state.h"

namespace capture_card {

std::atomic<bool> INITIALIZED{false};
std::atomic<bool> FIRMWARE_UPDATE_FAILED{false};
thread_local std::string HDMI_INFO;

}  // namespace capture_card

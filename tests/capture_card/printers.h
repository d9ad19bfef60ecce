#pragma once

#include <ostream>

#include "hdmi/hdmi_info.h"
#include "lib/capture_card_sdk_error.h"

namespace capture_card {

inline void PrintTo(const HdmiInfoError& error, std::ostream* out) { *out << debug_text(error); }
inline void PrintTo(const CaptureCardSdkError& error, std::ostream* out) { *out << debug_text(error); }

}  // namespace capture_card

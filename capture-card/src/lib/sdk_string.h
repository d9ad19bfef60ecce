#pragma once

#include <string>

#include "common/expected.h"
#include "lib/capture_card_sdk_error.h"

namespace capture_card {

// An owned copy of an SDK text. The bytes are kept as they are: a device name
// may hold bytes that are not UTF-8, and those are replaced only when written
// to a log line.
Expected<std::string, CaptureCardSdkError> sdk_string(const char* text);

}  // namespace capture_card

#include "lib/sdk_string.h"

namespace capture_card {

Expected<std::string, CaptureCardSdkError> sdk_string(const char* text) {
    if (text == nullptr) return CaptureCardSdkError(CaptureCardSdkError::Kind::SdkStringIsNull);
    return std::string(text);
}

}  // namespace capture_card

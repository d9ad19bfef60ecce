#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state_fixture.h"
#include "ui/status_text.h"

namespace quistrel::ui::testing {
namespace {

using capture_card::CaptureCardSdkError;
using capture_card::HdmiInfoError;
using ErrorKind = CaptureCardSdkError::Kind;

using StatusTextTest = StateTest;

TEST_F(StatusTextTest, FixedStatusMessages) {
    struct Case {
        StatusKind kind;
        const char* text;
    };
    for (const Case& row : {
             Case{StatusKind::UpdateFailed, "Error: Unable to update firmware."},
             Case{StatusKind::UpToDate, "The Orvalt capture card firmware is up to date."},
             Case{StatusKind::NoCard, "No supported Orvalt capture card found."},
             Case{StatusKind::MultipleCards,
                  "Multiple supported Orvalt capture cards are currently connected. Please connect only one and "
                  "disconnect the others to continue."},
         }) {
        state.status_kind = row.kind;
        EXPECT_EQ(status_text(state), row.text);
    }
}

TEST_F(StatusTextTest, ErrorMessages) {
    const std::string files_hint =
        "Please make sure to fully extract all files of the updater and try again, or contact Customer Support.";
    struct Case {
        CaptureCardSdkError error;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {ErrorKind::Initialize, "Error: Failed to initialize the device."},
        {ErrorKind::UpdateFirmware,
         "Error: The firmware update failed. Please try again or contact Customer Support."},
        {ErrorKind::SetFirmwarePath, "Error: Could not load the firmware update file. " + files_hint},
        {ErrorKind::WrongUsbType, "Error: Please connect the capture card to a USB 3 or higher port to continue."},
        {ErrorKind::ConfigFileIsMissing, "Error: The configuration file is missing. " + files_hint},
        {ErrorKind::EncodeModulePath, std::nullopt},
        {ErrorKind::ScanDeviceList, std::nullopt},
        {ErrorKind::SelectDevice, std::nullopt},
        {ErrorKind::GetHdmiInfo, std::nullopt},
        {HdmiInfoError::invalid_string(), std::nullopt},
        {ErrorKind::SdkStringIsNull, std::nullopt},
        {ErrorKind::LockSelectingDevice, std::nullopt},
        {ErrorKind::JoinFirmwareUpdateThread, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(capture_card::debug_text(row.error));
        state.sdk_error = row.error;
        EXPECT_EQ(status_text(state), row.text);
    }
}

// A fixed status outranks an error, an error (even one without a text)
// outranks the success message, and the success message needs Complete.
TEST_F(StatusTextTest, Priorities) {
    struct Case {
        const char* label;
        std::optional<StatusKind> kind;
        std::optional<CaptureCardSdkError> error;
        UpdatePhase phase;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"status over error", StatusKind::UpdateFailed, CaptureCardSdkError(ErrorKind::Initialize),
         UpdatePhase::Complete, "Error: Unable to update firmware."},
        {"error over success", std::nullopt, CaptureCardSdkError(ErrorKind::WrongUsbType), UpdatePhase::Complete,
         "Error: Please connect the capture card to a USB 3 or higher port to continue."},
        {"textless error over success", std::nullopt, CaptureCardSdkError(ErrorKind::SelectDevice),
         UpdatePhase::Complete, std::nullopt},
        {"success", std::nullopt, std::nullopt, UpdatePhase::Complete, std::string(update_success_message)},
        {"idle", std::nullopt, std::nullopt, UpdatePhase::Idle, std::nullopt},
        {"updating", std::nullopt, std::nullopt, UpdatePhase::Updating, std::nullopt},
        {"finished", std::nullopt, std::nullopt, UpdatePhase::Finished, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        state.status_kind = row.kind;
        state.sdk_error = row.error;
        state.update_phase = row.phase;
        EXPECT_EQ(status_text(state), row.text);
        EXPECT_EQ(shows_support_link(state), row.kind.has_value() || row.error.has_value());
    }
}

TEST(UpdateSuccessMessage, IsIndentedOnTwoLines) {
    EXPECT_EQ(update_success_message,
              "\t   Firmware update successfully completed.\n"
              "          If Veyra is open, restart it to reflect the changes.");
}

}  // namespace
}  // namespace quistrel::ui::testing

#pragma once

#include <span>
#include <string>
#include <string_view>

#include "constants/command_payloads.h"
#include "lib/capture_card_sdk_error.h"

// How values read in log lines. Texts from outside (card versions, command
// line arguments) are quoted and escaped, so that no such text can break a
// log line or pass for another record.
namespace quistrel::ui {

// In double quotes; backslash, double quote, tab, CR, LF and NUL escaped as
// \\ \" \t \r \n \0, other control characters as \u{1b}.
std::string debug_string(std::string_view text);

// "true" or "false".
std::string debug_bool(bool value);

// The shortest decimal that reads back as the same float, with at least one
// digit after the point ("50.0", "12.5"); a non-zero magnitude below 1e-4 or
// from 1e16 up is written with an exponent instead ("1e-5", "1.5e16").
std::string debug_float(float value);

// FirmwareVersion { version: "0d.04.80.0002ff" }
std::string debug_form(const constants::FirmwareVersion& firmware);
// Connected(FirmwareVersion { ... }), MoreThanOneConnected or NoDeviceFound.
std::string debug_form(const constants::CaptureCardState& state);
// The percentage as a float: 37.5
std::string debug_form(const constants::ProgressPercentage& progress);
// The variant's name; ParseHdmiInfo adds the parse failure in parentheses.
std::string debug_form(const capture_card::CaptureCardSdkError& error);
// ["quistrel", "-f"]
std::string debug_form(std::span<const std::string> texts);

}  // namespace quistrel::ui

#pragma once
// A selected simulated card with its microcontroller, the device-state
// reports it causes and the lines it writes to the file log and the
// debugger output.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "sim/bridge_commands.h"
#include "sim/sim_microcontroller.h"
#include "support/debug_capture.h"
#include "support/sim_card_fixture.h"

namespace telvoran::testing {

// The texts of one device-state record, copied during the call.
struct ReportedState {
    std::optional<std::string> usbFwText;
    std::optional<std::string> mcuFwText;
    std::optional<std::string> info;
};

class CardTest : public SimCardTest {
protected:
    void SetUp() override {
        reported().clear();
        card = attachAndSelect();
        ASSERT_NE(card, nullptr);
        mcu = card->microcontroller();
        ASSERT_NE(mcu, nullptr);
        core.m_initialized = 1;
        core.m_deviceSelected = 1;
        core.m_updateState = VideoConsoleCore::kIdle;
        core.Open_CB_Device_StateInfo(&recordState);
        captureFileLog();
        debug.clear();
    }

    void TearDown() override {
        core.m_logger.reset();
        SimCardTest::TearDown();
    }

    // Starts a row of a table on a newly plugged card.
    void freshCard() {
        TearDown();
        SetUp();
    }

    static std::vector<ReportedState>& reported() {
        static std::vector<ReportedState> states;
        return states;
    }

    std::vector<std::string> fileLogLines() const {
        std::vector<std::string> lines;
        std::istringstream text(fileLog->str());
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The registers of the I2C read requests that reached the card.
    std::vector<uint8_t> iicReadRegisters() const {
        std::vector<uint8_t> registers;
        for (const auto& entry : card->trace()) {
            if (entry.direction == sim::TraceDirection::Output && entry.bytes.size() > 5 &&
                entry.bytes[2] == sim::bridge::kIicRead) {
                registers.push_back(entry.bytes[5]);
            }
        }
        return registers;
    }

    // The microcontroller registers read (acknowledged or not).
    std::vector<uint8_t> registersRead() const {
        std::vector<uint8_t> registers;
        for (const auto& access : mcu->accesses()) {
            if (access.kind == sim::SimMicrocontroller::Access::Kind::Read) {
                registers.push_back(access.reg);
            }
        }
        return registers;
    }

    std::shared_ptr<sim::SimCard> card;
    std::shared_ptr<sim::SimMicrocontroller> mcu;
    DebugCapture debug;
    std::shared_ptr<std::ostringstream> fileLog = std::make_shared<std::ostringstream>();

private:
    static bool recordState(DeviceStateInfo* record) {
        const auto text = [](const char* value) {
            return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        };
        reported().push_back({text(record->usbFwText), text(record->mcuFwText), text(record->info)});
        return true;
    }

    void captureFileLog() {
        fileLog = std::make_shared<std::ostringstream>();
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*fileLog);
        sink->set_pattern("%v");
        core.m_logger = std::make_shared<spdlog::logger>("card-test", sink);
        core.m_logger->set_level(spdlog::level::trace);
        core.m_enableLocalLogging = 1;
    }
};

} // namespace telvoran::testing

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "log/log.h"
#include "log/record_capture.h"

namespace capture_card {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using logging::Level;
using logging::Record;

TEST(Logging, RecordsCarryTargetLevelAndMessage) {
    logging::RecordCapture log;

    logging::info("quistrel::ui", "FIRMWARE_UPDATE_PROGRESS: {}", 37.5);
    logging::error("capture_card", "{}", "GetHdmiInfo");
    logging::trace("quistrel", "{} and {}", 1, "two");

    EXPECT_THAT(log.records(), ElementsAre(Record{"quistrel::ui", Level::Info, "FIRMWARE_UPDATE_PROGRESS: 37.5"},
                                           Record{"capture_card", Level::Error, "GetHdmiInfo"},
                                           Record{"quistrel", Level::Trace, "1 and two"}));
    EXPECT_THAT(log.records_for("capture_card"), ElementsAre(Record{"capture_card", Level::Error, "GetHdmiInfo"}));
}

TEST(Logging, BytesThatAreNotUtf8AreReplacedInTheLine) {
    logging::RecordCapture log;

    logging::warn("capture_card", "Card {}", "Orvalt \xE9 card");

    EXPECT_THAT(log.records(), ElementsAre(Record{"capture_card", Level::Warn, "Card Orvalt \uFFFD card"}));
}

TEST(Logging, LevelDropsLessSevereRecords) {
    logging::RecordCapture log;

    logging::set_level(Level::Info);
    logging::debug("quistrel", "dropped");
    logging::info("quistrel", "kept");
    logging::set_level(Level::Trace);

    EXPECT_THAT(log.records(), ElementsAre(Record{"quistrel", Level::Info, "kept"}));
}

TEST(Logging, AddedSinkFormatsTheTargetAsTheRecordName) {
    std::ostringstream lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    sink->set_pattern("%n|%l|%v");
    logging::add_sink(sink);

    logging::info("quistrel", "Starting background update thread");
    logging::remove_sink(sink);
    logging::info("quistrel", "after removal");

    EXPECT_EQ(lines.str(), "quistrel|info|Starting background update thread\n");
}

TEST(Logging, NeverWritesThroughSpdlogsDefaultLogger) {
    std::ostringstream lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    const auto default_logger = spdlog::default_logger();
    default_logger->sinks().push_back(sink);
    const auto default_level = default_logger->level();
    default_logger->set_level(spdlog::level::trace);

    logging::error("capture_card", "{}", "SdkStringIsNull");

    default_logger->sinks().pop_back();
    default_logger->set_level(default_level);
    EXPECT_THAT(lines.str(), IsEmpty());
}

}  // namespace
}  // namespace capture_card

/*
 * Registers a capturing sink for the life of a RecordCapture. Each record is stored as its logger
 * name, its level mapped back through from_spdlog_level, and its payload.
 */
#include "log/record_capture.h"

#include <spdlog/sinks/base_sink.h>

namespace capture_card::logging {

class RecordCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<Record> records() {
        // This is the same mutex that base_sink holds around sink_it_, so the copy never contains
        // a half-appended record.
        std::lock_guard lock(mutex_);
        return records_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        records_.push_back({std::string(message.logger_name.data(), message.logger_name.size()),
                            from_spdlog_level(message.level),
                            std::string(message.payload.data(), message.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<Record> records_;
};

RecordCapture::RecordCapture() : sink_(std::make_shared<Sink>()) { add_sink(sink_); }

RecordCapture::~RecordCapture() { remove_sink(sink_); }

std::vector<Record> RecordCapture::records() const { return sink_->records(); }

// Matching is exact: with target "quistrel", a "quistrel::ui" record is left out.
std::vector<Record> RecordCapture::records_for(std::string_view target) const {
    std::vector<Record> matching;
    for (auto& record : records()) {
        if (record.target == target) matching.push_back(std::move(record));
    }
    return matching;
}

}  // namespace capture_card::logging

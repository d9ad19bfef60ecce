/*
 * Declares the test-side view of the log. RecordCapture adds its Sink on construction and removes
 * it on destruction, and its accessors return copies.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/sink.h>

#include "log/log.h"

namespace capture_card::logging {

struct Record {
    std::string target;
    Level level;
    std::string message;

    // Memberwise comparison lets tests compare whole record lists.
    bool operator==(const Record&) const = default;
};

// Keeps every record written while it lives, for tests to inspect.
class RecordCapture {
public:
    RecordCapture();
    ~RecordCapture();
    RecordCapture(const RecordCapture&) = delete;
    RecordCapture& operator=(const RecordCapture&) = delete;

    std::vector<Record> records() const;
    std::vector<Record> records_for(std::string_view target) const;

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace capture_card::logging

#include "log/line_format.h"

#include <ctime>
#include <iterator>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace capture_card::logging {
namespace {

std::tm utc_calendar_time(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm calendar{};
    gmtime_r(&seconds, &calendar);
    return calendar;
}

void append_line(spdlog::memory_buf_t& out, std::chrono::system_clock::time_point time, Level level,
                 std::string_view message) {
    fmt::format_to(std::back_inserter(out), "{:%Y-%m-%d %H:%M:%S} UTC - {} {}\r\n", utc_calendar_time(time),
                   level_name(level), message);
}

class LineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& record, spdlog::memory_buf_t& out) override {
        append_line(out, record.time, from_spdlog_level(record.level),
                    std::string_view(record.payload.data(), record.payload.size()));
    }

    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

}  // namespace

std::string format_line(std::chrono::system_clock::time_point time, Level level, std::string_view message) {
    spdlog::memory_buf_t out;
    append_line(out, time, level, message);
    return fmt::to_string(out);
}

std::unique_ptr<spdlog::formatter> make_line_formatter() { return std::make_unique<LineFormatter>(); }

}  // namespace capture_card::logging

#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <spdlog/common.h>

// The program's own logging: every record has a level and a target naming the
// module that wrote it ("capture_card", "quistrel", "quistrel::ui"). Records
// go through one spdlog logger of ours; spdlog's default logger belongs to the
// SDK and is never used here. Until a sink is added, records go nowhere.
//
// Sinks see the target as the record's logger name (spdlog's "%n"), the level
// as spdlog's level, and a message that is always valid UTF-8 (bytes that are
// not are replaced by U+FFFD here, and only here).
namespace capture_card::logging {

enum class Level : std::uint8_t { Error, Warn, Info, Debug, Trace };

spdlog::level::level_enum to_spdlog_level(Level level);
// Back from a sink's record; spdlog levels without a match map to the nearest.
Level from_spdlog_level(spdlog::level::level_enum level);
// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// Sinks may be added and removed while other threads write.
void add_sink(spdlog::sink_ptr sink);
void remove_sink(const spdlog::sink_ptr& sink);
// Records less severe than this are dropped; the initial level is Trace.
void set_level(Level level);
void flush();

void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Trace, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace capture_card::logging

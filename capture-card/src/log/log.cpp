#include "log/log.h"

#include <memory>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

#include "common/utf8.h"

namespace capture_card::logging {
namespace {

// spdlog names a record after its logger; ours names it after the target
// given with each record, so one logger serves every module.
class TargetLogger final : public spdlog::logger {
public:
    explicit TargetLogger(spdlog::sink_ptr sink) : spdlog::logger("quistrel", std::move(sink)) {}

    void write_record(spdlog::level::level_enum level, std::string_view target, std::string_view message) {
        const bool log_enabled = should_log(level);
        const bool traceback_enabled = tracer_.enabled();
        if (!log_enabled && !traceback_enabled) return;
        spdlog::details::log_msg record(spdlog::source_loc{}, target, level, message);
        log_it_(record, log_enabled, traceback_enabled);
    }
};

// Sinks hang off one distributing sink, whose list is guarded by its own
// mutex, so adding a sink never races with a thread that is writing.
struct Facade {
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
    TargetLogger logger{sinks};

    Facade() { logger.set_level(spdlog::level::trace); }
};

// Never destroyed: records may still be written while statics of other
// files are torn down at exit.
Facade& facade() {
    static auto* instance = new Facade();
    return *instance;
}

}  // namespace

spdlog::level::level_enum to_spdlog_level(Level level) {
    switch (level) {
        case Level::Error: return spdlog::level::err;
        case Level::Warn: return spdlog::level::warn;
        case Level::Info: return spdlog::level::info;
        case Level::Debug: return spdlog::level::debug;
        case Level::Trace: return spdlog::level::trace;
    }
    return spdlog::level::err;
}

Level from_spdlog_level(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return Level::Trace;
        case spdlog::level::debug: return Level::Debug;
        case spdlog::level::info: return Level::Info;
        case spdlog::level::warn: return Level::Warn;
        default: return Level::Error;
    }
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "ERROR";
}

void add_sink(spdlog::sink_ptr sink) { facade().sinks->add_sink(std::move(sink)); }

void remove_sink(const spdlog::sink_ptr& sink) { facade().sinks->remove_sink(sink); }

void set_level(Level level) { facade().logger.set_level(to_spdlog_level(level)); }

void flush() { facade().logger.flush(); }

void write(Level level, std::string_view target, std::string_view message) {
    facade().logger.write_record(to_spdlog_level(level), target, to_valid_utf8(message));
}

}  // namespace capture_card::logging

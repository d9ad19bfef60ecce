#include "recorded_commands.h"

#include <algorithm>
#include <type_traits>

#include "ui/debug_form.h"

namespace quistrel::ui::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);

template <typename Payload>
bool describe_as(const WindowCommand& command, Selector<Payload> selector, std::string& out) {
    const Payload* payload = command.payload_for(selector);
    if (payload == nullptr) return false;
    if constexpr (std::is_same_v<Payload, bool>) {
        out = std::string(selector.id) + ": " + debug_bool(*payload);
    } else {
        out = std::string(selector.id) + ": " + debug_form(*payload);
    }
    return true;
}

}  // namespace

std::string describe(const WindowCommand& command) {
    std::string out;
    if (describe_as(command, FIRMWARE_UPDATER_VERSION, out) || describe_as(command, CAPTURE_CARD_SDK_ERROR, out) ||
        describe_as(command, FIRMWARE_UPDATE_ERROR, out) || describe_as(command, CAPTURE_CARD_STATE, out) ||
        describe_as(command, FIRMWARE_UPDATE_COMPLETE, out) || describe_as(command, FIRMWARE_UPDATE_PROGRESS, out)) {
        return out;
    }
    return command.id();
}

RecordedCommands::RecordedCommands() : sink_([this](WindowCommand command) { receive(std::move(command)); }) {}

RecordedCommands::~RecordedCommands() { sink_.close(); }

void RecordedCommands::receive(WindowCommand command) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(describe(command));
    }
    arrived_.notify_all();
}

std::vector<std::string> RecordedCommands::all() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> RecordedCommands::wait_until(
    const std::function<bool(const std::vector<std::string>&)>& done) const {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kPatience, [&] { return done(commands_); });
    return commands_;
}

std::vector<std::string> RecordedCommands::wait_for_count(std::size_t count) const {
    return wait_until([count](const auto& commands) { return commands.size() >= count; });
}

std::vector<std::string> RecordedCommands::wait_for(const std::string& prefix) const {
    return wait_until([&prefix](const auto& commands) {
        return std::any_of(commands.begin(), commands.end(),
                           [&prefix](const std::string& command) { return command.starts_with(prefix); });
    });
}

}  // namespace quistrel::ui::testing

#include "HookCommand.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace lumelo::hook {

namespace {

constexpr std::string_view defaultSession = "default";

// Hook events that change what an agent is doing; every other event is ignored.
// StopFailure ends a Claude Code turn an API error broke; Interrupt is Codex's
// Esc during a turn or a refused approval.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> eventStates{{
    {"UserPromptSubmit", "working"},
    {"PreToolUse", "working"},
    {"PostToolUse", "working"},
    {"SessionStart", "working"},
    {"Notification", "waiting"},
    {"PermissionRequest", "waiting"},
    {"Stop", "waiting"},
    {"StopFailure", "waiting"},
    {"Interrupt", "waiting"},
    {"SessionEnd", "ended"},
}};

bool isState(std::string_view word) {
    return word == "working" || word == "waiting" || word == "ended";
}

std::optional<std::string_view> stateForEvent(std::string_view event) {
    for (const auto& [name, state] : eventStates) {
        if (name == event) {
            return state;
        }
    }
    return std::nullopt;
}

const std::string* stringMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) {
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
}

}  // namespace

std::optional<AgentReport> reportFromEvent(std::string_view source, std::string_view eventJson) {
    // Strict parsing without exceptions: anything but a complete JSON object
    // reads as an object without members.
    const auto event = nlohmann::json::parse(eventJson, nullptr, false);
    if (!event.is_object()) {
        return std::nullopt;
    }
    const std::string* eventName = stringMember(event, "hook_event_name");
    if (eventName == nullptr) {
        return std::nullopt;
    }
    const auto state = stateForEvent(*eventName);
    if (!state) {
        return std::nullopt;
    }
    const std::string* session = stringMember(event, "session_id");
    const std::string* transcript = stringMember(event, "transcript_path");
    return AgentReport{std::string(source), std::string(*state),
                       session != nullptr ? *session : std::string(defaultSession),
                       transcript != nullptr ? *transcript : std::string()};
}

std::optional<AgentReport> reportFor(std::span<const std::string_view> words,
                                     const ReadInput& readInput) {
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string_view source = words[0];
    if (words.size() == 1) {
        if (source != "claude" && source != "codex") {
            return std::nullopt;
        }
        return reportFromEvent(source, readInput());
    }
    const std::string_view state = words[1];
    if (!isState(state)) {
        return std::nullopt;
    }
    const bool hasSession = words.size() > 2 && !words[2].empty();
    return AgentReport{std::string(source),
                       std::string(state),
                       std::string(hasSession ? words[2] : defaultSession),
                       {}};
}

int runHook(std::span<const std::string_view> words, const ReadInput& readInput,
            const WriteError& writeError, const PostReport& post) {
    if (words.empty()) {
        writeError(std::string(usageText) + '\n');
        return 0;
    }
    if (auto report = reportFor(words, readInput)) {
        post(*report);
    }
    return 0;
}

}  // namespace lumelo::hook

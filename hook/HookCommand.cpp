#include "HookCommand.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <stdexcept>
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
    // Strict parsing: anything but a complete JSON object, within the
    // nesting bound, reads as an object without members.
    using json = nlohmann::json;
    json::parser_callback_t limitDepth = [](int depth, json::parse_event_t kind, json&) {
        if ((kind == json::parse_event_t::object_start ||
             kind == json::parse_event_t::array_start) &&
            depth >= maxInputNesting) {
            throw std::length_error("nested too deeply");
        }
        return true;
    };
    json event;
    try {
        event = json::parse(eventJson, limitDepth);
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
    if (session != nullptr && session->size() > maxWordBytes) {
        return std::nullopt;
    }
    const std::string* transcript = stringMember(event, "transcript_path");
    if (transcript != nullptr && transcript->size() > maxPathBytes) {
        transcript = nullptr;  // only a hint: the report goes without it
    }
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
    if (source.size() > maxWordBytes) {
        return std::nullopt;
    }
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
    if (hasSession && words[2].size() > maxWordBytes) {
        return std::nullopt;
    }
    return AgentReport{std::string(source),
                       std::string(state),
                       std::string(hasSession ? words[2] : defaultSession),
                       {}};
}

std::optional<std::string> readBoundedInput(int fd, std::size_t maxBytes, int timeLimitMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    std::string input;
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return std::nullopt;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return input;
        }
        if (input.size() + static_cast<std::size_t>(got) > maxBytes) {
            return std::nullopt;
        }
        input.append(buffer, static_cast<std::size_t>(got));
    }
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

/*
 * Turns the words a hook was run with, and for some agents its JSON event, into at most one agent
 * notification. notificationFor picks the form from the source's agent_wire entry: a lone word
 * reads a standard-input event, an event word reads that event's payload, and otherwise the second
 * word is the state itself. Both event paths parse with payloadObject and share notificationOf,
 * which asks agent_wire for the report and picks the session and transcript. readBoundedInput
 * reads input under a size and time bound, and runHook ties the decision to the post callback.
 */
#include "HookCommand.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

namespace lumelo::hook {

namespace {

// Null both when the key is missing and when its value is not a string, since get_ptr yields null
// for a type mismatch.
const std::string* stringMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) {
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
}

}  // namespace

namespace {

// The payload as a JSON object: nothing for anything else (strict parsing,
// within the nesting bound).
std::optional<nlohmann::json> payloadObject(std::string_view eventJson) {
    using json = nlohmann::json;
    // Runs on every parse event; opening an object or array at depth maxInputNesting (64) or
    // deeper throws, and the catch below turns that into no payload, so deep input never builds a
    // deep tree.
    json::parser_callback_t limitDepth = [](int depth, json::parse_event_t kind, json&) {
        if ((kind == json::parse_event_t::object_start ||
             kind == json::parse_event_t::array_start) &&
            depth >= maxInputNesting) {
            throw std::length_error("nested too deeply");
        }
        return true;
    };
    // Syntax errors and the depth throw both land in the catch; a valid array, string or number is
    // refused too, since only an object is returned.
    try {
        json event = json::parse(eventJson, limitDepth);
        if (event.is_object()) {
            return event;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The notification `event` makes for `source`, with what the payload says.
std::optional<AgentNotification> notificationOf(const agent_wire::AgentSource& source,
                                                std::string_view eventName,
                                                const nlohmann::json& event) {
    // agent_wire reads the payload only through this lookup, where a missing or non-string member
    // counts as absent; no report means the event changes no state.
    const auto report = agent_wire::reportForEvent(source, eventName, [&](std::string_view key) {
        const std::string* value = stringMember(event, std::string(key).c_str());
        return value != nullptr ? std::optional<std::string_view>(*value) : std::nullopt;
    });
    if (!report) {
        return std::nullopt;
    }
    // The first of the agents' session members that the payload has counts,
    // as it is.
    const std::string* session = nullptr;
    for (std::string_view key : agent_wire::sessionKeys) {
        if ((session = stringMember(event, std::string(key).c_str())) != nullptr) {
            break;
        }
    }
    // An over-long session drops the whole report, whereas an over-long transcript below only
    // loses that hint.
    if (session != nullptr && session->size() > maxWordBytes) {
        return std::nullopt;
    }
    const std::string* transcript = stringMember(event, "transcript_path");
    if (transcript != nullptr && transcript->size() > maxPathBytes) {
        transcript = nullptr;  // only a hint: the report goes without it
    }
    // The source is the table's word and the state its report word; the session falls back to
    // agent_wire's default when no session key matched.
    return AgentNotification{
        std::string(source.word), std::string(agent_wire::toString(*report)),
        session != nullptr ? *session : std::string(agent_wire::defaultSession),
        transcript != nullptr ? *transcript : std::string()};
}

}  // namespace

std::optional<AgentNotification> notificationFromEvent(const agent_wire::AgentSource& source,
                                                       std::string_view eventJson) {
    const auto event = payloadObject(eventJson);
    if (!event) {
        return std::nullopt;
    }
    // A missing or non-string event name posts nothing.
    const std::string* eventName = stringMember(*event, "hook_event_name");
    if (eventName == nullptr) {
        return std::nullopt;
    }
    return notificationOf(source, *eventName, *event);
}

std::optional<AgentNotification> notificationFromNamedEvent(const agent_wire::AgentSource& source,
                                                            std::string_view eventName,
                                                            std::string_view eventJson) {
    // The event is known without the payload, so one that cannot be read
    // still reports, for the default session.
    return notificationOf(source, eventName,
                          payloadObject(eventJson).value_or(nlohmann::json::object()));
}

std::optional<AgentNotification> notificationFor(std::span<const std::string_view> words,
                                                 const ReadInput& readInput) {
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string_view source = words[0];
    // A too-long first word ends the run before any input is read.
    if (source.size() > maxWordBytes) {
        return std::nullopt;
    }
    const agent_wire::AgentSource* agent = agent_wire::agentSource(source);
    // A single word works only for an agent that writes its event on standard input; unknown
    // sources and other agents post nothing.
    if (words.size() == 1) {
        if (agent == nullptr || agent->input != agent_wire::EventInput::standardInput) {
            return std::nullopt;
        }
        return notificationFromEvent(*agent, readInput());
    }
    // An eventArgument agent whose second word is not a report word takes the event form; a report
    // word in that place falls through to the plain form below.
    if (words.size() == 2 && agent != nullptr &&
        agent->input == agent_wire::EventInput::eventArgument &&
        !agent_wire::reportFromString(words[1])) {
        if (words[1].size() > maxWordBytes || !agent_wire::namesEvent(*agent, words[1])) {
            return std::nullopt;  // read nothing for an event that says nothing
        }
        return notificationFromNamedEvent(*agent, words[1], readInput());
    }
    const std::string_view state = words[1];
    // Plain form: any source, a report word and an optional session, where an empty third word
    // counts as none and words past the third are ignored; {"gemini", "waiting"} gives state
    // waiting with agent_wire's default session.
    if (!agent_wire::reportFromString(state)) {
        return std::nullopt;
    }
    const bool hasSession = words.size() > 2 && !words[2].empty();
    if (hasSession && words[2].size() > maxWordBytes) {
        return std::nullopt;
    }
    return AgentNotification{std::string(source),
                             std::string(state),
                             std::string(hasSession ? words[2] : agent_wire::defaultSession),
                             {}};
}

std::optional<std::string> readBoundedInput(int fd, std::size_t maxBytes, int timeLimitMs) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole read, so a writer that trickles bytes still stops at timeLimitMs
    // in all.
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
        // poll waits only for the time left; EINTR retries with the time recomputed, while a
        // timeout or another error gives nothing.
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return std::nullopt;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // EAGAIN covers a non-blocking descriptor that poll reported ready but that had nothing to
        // read.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        // End of file returns what was read, so an empty input gives an empty string, not nothing.
        if (got == 0) {
            return input;
        }
        // Checked before appending: with maxBytes of 1 MiB, input one byte longer fails even if
        // end of file would follow.
        if (input.size() + static_cast<std::size_t>(got) > maxBytes) {
            return std::nullopt;
        }
        input.append(buffer, static_cast<std::size_t>(got));
    }
}

int runHook(std::span<const std::string_view> words, const ReadInput& readInput,
            const WriteError& writeError, const PostNotification& post) {
    // No words still exits with status 0, after the usage text.
    if (words.empty()) {
        writeError(std::string(usageText) + '\n');
        return 0;
    }
    // post is called at most once, and only when the words yield a notification.
    if (auto notification = notificationFor(words, readInput)) {
        post(*notification);
    }
    return 0;
}

}  // namespace lumelo::hook

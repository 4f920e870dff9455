#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

// The agent notification (bus::agentNotification) as lumelo-hook, the
// OpenCode plug-in and the application all speak it: its keys, its state
// words, and how each agent's hook events become states. Header-only and
// free of everything else, so that lumelo-hook reads it without the core.
// Every text here is on the wire or in files the agents keep: never respell
// one.
namespace lumelo::agent_wire {

// The notification's keys, all of them strings.
inline constexpr const char* sourceKey = "source";    // the agent's word ("claude")
inline constexpr const char* stateKey = "state";      // a Report word
inline constexpr const char* sessionKey = "session";  // the agent's session identifier
// Where the agent keeps the session's transcript; optional, only a hint.
inline constexpr const char* transcriptKey = "transcript";
// The agent that ran the hook, as "<pid> <start> <pid namespace>": its
// process id, its start time in clock ticks after boot (/proc/PID/stat) and
// the inode of the hook's pid namespace; optional. The app ends a session
// whose agent is gone, should its `ended` never arrive.
inline constexpr const char* agentProcessKey = "agentProcess";
// The machine the agent runs on (its host name), on the agents socket only
// (lumelo/contract/AgentsSocket.h); a bus notification comes from this one.
inline constexpr const char* hostKey = "host";

// The session of a report whose agent names none.
inline constexpr std::string_view defaultSession = "default";

// What one hook event says about one session.
enum class Report { working, waiting, ended };

inline constexpr std::array<Report, 3> allReports{Report::working, Report::waiting, Report::ended};

// The state word: "working", "waiting" or "ended".
constexpr std::string_view toString(Report report) {
    switch (report) {
        case Report::working:
            return "working";
        case Report::waiting:
            return "waiting";
        case Report::ended:
            return "ended";
    }
    return "ended";
}

// Exact, case-sensitive; empty for any other word.
constexpr std::optional<Report> reportFromString(std::string_view word) {
    for (Report report : allReports) {
        if (toString(report) == word) {
            return report;
        }
    }
    return std::nullopt;
}

// One hook event an agent names ("hook_event_name") and what it says.
struct EventState {
    std::string_view event;
    Report report;
};

// The events of agents that speak Claude Code's hook vocabulary: every event
// that changes what an agent is doing; all others are ignored. StopFailure
// ends a Claude Code turn an API error broke; Interrupt is Codex's Esc
// during a turn or a refused approval.
inline constexpr std::array<EventState, 10> claudeStyleEvents{{
    {"UserPromptSubmit", Report::working},
    {"PreToolUse", Report::working},
    {"PostToolUse", Report::working},
    {"SessionStart", Report::working},
    {"Notification", Report::waiting},
    {"PermissionRequest", Report::waiting},
    {"Stop", Report::waiting},
    {"StopFailure", Report::waiting},
    {"Interrupt", Report::waiting},
    {"SessionEnd", Report::ended},
}};

// How an agent's hook hands an event to lumelo-hook.
enum class EventInput {
    // lumelo-hook SOURCE STATE [SESSION]: the state is already decided.
    arguments,
    // lumelo-hook SOURCE, with the event as a JSON object on standard input
    // ("hook_event_name", "session_id", "transcript_path").
    standardInput,
};

// One agent as the wire knows it.
struct AgentSource {
    std::string_view word;  // the source, also the agent's name on Lumelo's command line
    EventInput input;
    std::span<const EventState> events;  // for standardInput: each event's state
};

inline constexpr AgentSource claude{"claude", EventInput::standardInput, claudeStyleEvents};
inline constexpr AgentSource codex{"codex", EventInput::standardInput, claudeStyleEvents};
inline constexpr AgentSource opencode{"opencode", EventInput::arguments, {}};

// Every agent, in the order of the agent catalog (lumelo/agents/AgentCatalog.h,
// which checks that it holds a row for each of these, and only these).
inline constexpr std::array<const AgentSource*, 3> agentSources{&claude, &codex, &opencode};

// The agent whose word is `word`; none for any other word.
constexpr const AgentSource* agentSource(std::string_view word) {
    for (const AgentSource* source : agentSources) {
        if (source->word == word) {
            return source;
        }
    }
    return nullptr;
}

// What `event` says for `source`; none for an event that changes nothing.
// Names are compared exactly.
constexpr std::optional<Report> reportForEvent(const AgentSource& source, std::string_view event) {
    for (const EventState& known : source.events) {
        if (known.event == event) {
            return known.report;
        }
    }
    return std::nullopt;
}

}  // namespace lumelo::agent_wire

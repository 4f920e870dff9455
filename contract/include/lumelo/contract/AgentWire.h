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
// The folder the agent works in (the hook's working directory, which the
// agent chooses); optional, only shown to the user.
inline constexpr const char* projectKey = "project";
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

// One hook event an agent names ("hook_event_name") and what it says. An
// event with a condition says it only when the payload's string member
// `whenKey` is `whenValue` (a notification of one type among many); several
// rows may name one event.
struct EventState {
    std::string_view event;
    Report report;
    std::string_view whenKey = {};
    std::string_view whenValue = {};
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
    // ("hook_event_name", a member of sessionKeys, "transcript_path").
    standardInput,
    // lumelo-hook SOURCE EVENT, with the event's JSON object on standard input
    // for its session and conditions: for agents whose payload does not name
    // the event (each hook is written for one event).
    eventArgument,
};

// Where agents put the session's identifier in their payload, tried in this
// order: Claude Code and its kin, Copilot, Cursor.
inline constexpr std::array<std::string_view, 3> sessionKeys{"session_id", "sessionId",
                                                             "conversation_id"};

// One agent as the wire knows it.
struct AgentSource {
    std::string_view word;  // the source, also the agent's name on Lumelo's command line
    EventInput input;
    std::span<const EventState> events;  // for standardInput: each event's state
};

// Gemini CLI: a prompt starts a turn (BeforeAgent) and AfterAgent ends it,
// Esc included; the permission prompt is a Notification of its own type.
inline constexpr std::array<EventState, 6> geminiEvents{{
    {"BeforeAgent", Report::working},
    {"BeforeTool", Report::working},
    {"AfterTool", Report::working},
    {"Notification", Report::waiting, "notification_type", "ToolPermission"},
    {"AfterAgent", Report::waiting},
    {"SessionEnd", Report::ended},
}};

// Claude Code's vocabulary where a Notification waits for the user only as
// a prompt for permission, a question or the prompt after a turn (Qwen Code,
// Factory Droid): Qwen Code runs no Stop after Esc, only the idle prompt; its
// sign-in notification says nothing.
inline constexpr std::array<EventState, 9> promptWaitsEvents{{
    {"UserPromptSubmit", Report::working},
    {"PreToolUse", Report::working},
    {"PostToolUse", Report::working},
    {"Notification", Report::waiting, "notification_type", "permission_prompt"},
    {"Notification", Report::waiting, "notification_type", "elicitation_dialog"},
    {"Notification", Report::waiting, "notification_type", "idle_prompt"},
    {"Stop", Report::waiting},
    {"StopFailure", Report::waiting},
    {"SessionEnd", Report::ended},
}};

// Copilot CLI's events, each hook written with its event's name as an
// argument (most payloads name none). permissionRequest is not waiting: it
// runs before every tool call, whether or not the user is asked. A model
// error ends a turn with errorOccurred and no agentStop.
inline constexpr std::array<EventState, 8> copilotEvents{{
    {"userPromptSubmitted", Report::working},
    {"preToolUse", Report::working},
    {"postToolUse", Report::working},
    {"notification", Report::waiting, "notification_type", "permission_prompt"},
    {"notification", Report::waiting, "notification_type", "elicitation_dialog"},
    {"agentStop", Report::waiting},
    {"errorOccurred", Report::waiting},
    {"sessionEnd", Report::ended},
}};

// Cursor's first hooks, which every Cursor with hooks knows (one unknown
// name makes it ignore the whole file); none says that it waits for the user.
inline constexpr std::array<EventState, 5> cursorEvents{{
    {"beforeSubmitPrompt", Report::working},
    {"beforeShellExecution", Report::working},
    {"beforeMCPExecution", Report::working},
    {"afterFileEdit", Report::working},
    {"stop", Report::ended},
}};

inline constexpr AgentSource claude{"claude", EventInput::standardInput, claudeStyleEvents};
inline constexpr AgentSource codex{"codex", EventInput::standardInput, claudeStyleEvents};
inline constexpr AgentSource opencode{"opencode", EventInput::arguments, {}};
inline constexpr AgentSource gemini{"gemini", EventInput::standardInput, geminiEvents};
inline constexpr AgentSource qwen{"qwen", EventInput::standardInput, promptWaitsEvents};
inline constexpr AgentSource copilot{"copilot", EventInput::eventArgument, copilotEvents};
inline constexpr AgentSource droid{"droid", EventInput::standardInput, promptWaitsEvents};
inline constexpr AgentSource kilo{"kilo", EventInput::arguments, {}};
inline constexpr AgentSource cursor{"cursor", EventInput::standardInput, cursorEvents};

// Every agent, in the order of the agent catalog (lumelo/agents/AgentCatalog.h,
// which checks that it holds a row for each of these, and only these).
inline constexpr std::array<const AgentSource*, 9> agentSources{
    &claude, &codex, &opencode, &gemini, &qwen, &copilot, &droid, &kilo, &cursor};

// The agent whose word is `word`; none for any other word.
constexpr const AgentSource* agentSource(std::string_view word) {
    for (const AgentSource* source : agentSources) {
        if (source->word == word) {
            return source;
        }
    }
    return nullptr;
}

// Whether some row of `source` names `event`, under a condition or not.
constexpr bool namesEvent(const AgentSource& source, std::string_view event) {
    for (const EventState& known : source.events) {
        if (known.event == event) {
            return true;
        }
    }
    return false;
}

// Whether some event of `source` says that it waits for the user.
constexpr bool canWait(const AgentSource& source) {
    for (const EventState& known : source.events) {
        if (known.report == Report::waiting) {
            return true;
        }
    }
    return source.input == EventInput::arguments;  // its plug-in decides
}

// What `event` says for `source`; none for an event that changes nothing.
// `member` gives the payload's string member of a name, or nothing; the first
// row whose name and condition hold counts. Compared exactly.
template <class Member>
constexpr std::optional<Report> reportForEvent(const AgentSource& source, std::string_view event,
                                               const Member& member) {
    for (const EventState& known : source.events) {
        if (known.event != event) {
            continue;
        }
        if (!known.whenKey.empty()) {
            const std::optional<std::string_view> value = member(known.whenKey);
            if (!value || *value != known.whenValue) {
                continue;
            }
        }
        return known.report;
    }
    return std::nullopt;
}

// The same for a payload without members: only rows without a condition count.
constexpr std::optional<Report> reportForEvent(const AgentSource& source, std::string_view event) {
    return reportForEvent(source, event,
                          [](std::string_view) { return std::optional<std::string_view>(); });
}

}  // namespace lumelo::agent_wire

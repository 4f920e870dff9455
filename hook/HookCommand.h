#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lumelo/contract/AgentWire.h"

// What lumelo-hook makes of one run: the words it was started with and, for
// Claude Code and Codex, the hook event on standard input. Free of any bus so
// that the whole decision is tested in-process; main() only wires it.
namespace lumelo::hook {

// What one run posts: the agent notification (lumelo/contract/AgentWire.h)
// as the application's agent monitor receives it.
struct AgentNotification {
    std::string source;   // the first word, exactly as passed
    std::string state;    // a report word: "working", "waiting" or "ended"
    std::string session;  // "default" when the event names none
    // Where the agent keeps the session's transcript, when its event says
    // so (Claude Code's "transcript_path"); empty otherwise.
    std::string transcript;

    bool operator==(const AgentNotification&) const = default;
};

// Bounds on what one run takes in: a hook event is a few kilobytes, a
// session identifier a few dozen characters. Beyond them the run posts
// nothing, as it does for any other input it cannot use.
inline constexpr std::size_t maxInputBytes = 1024 * 1024;
inline constexpr std::size_t maxWordBytes = 256;
inline constexpr std::size_t maxPathBytes = 4096;  // a longer transcript path is dropped
inline constexpr int maxInputNesting = 64;
// How long the event form waits for the agent to close standard input.
inline constexpr int inputTimeLimitMs = 2000;

// Reads fd until end of file, for at most timeLimitMs in all. Returns nothing
// when more than maxBytes arrive, the time runs out or reading fails; the
// rest of the input is left unread.
std::optional<std::string> readBoundedInput(int fd, std::size_t maxBytes, int timeLimitMs);

// Names the agents whose events come on standard input, those that name the
// event as a word, and the report words (a test holds it to the agent wire).
inline constexpr std::string_view usageText =
    "usage: lumelo-hook <claude|codex|gemini|qwen|droid|cursor|source> "
    "[working|waiting|ended] [session]\n"
    "       lumelo-hook <copilot> <event>";

// Maps one hook event (a JSON object, as Claude Code and Codex write it) to
// the notification from `source`, by that source's table of events. Returns nothing for input that
// is not a JSON object, lacks a string "hook_event_name", names an event that changes no state, is
// nested deeper than maxInputNesting or carries a session identifier longer than maxWordBytes.
// Never throws on bad input.
std::optional<AgentNotification> notificationFromEvent(const agent_wire::AgentSource& source,
                                                       std::string_view eventJson);

// The same for an agent that names the event as a word (EventInput::
// eventArgument), with its payload for the session and the event's
// conditions; a payload that is not a JSON object counts as one without
// members.
std::optional<AgentNotification> notificationFromNamedEvent(const agent_wire::AgentSource& source,
                                                            std::string_view eventName,
                                                            std::string_view eventJson);

// Returns the whole of standard input; called at most once.
using ReadInput = std::function<std::string()>;

// Decides what a run with these words posts. `readInput` is called only in
// the event forms: the single word of an agent whose events come on standard
// input (agent_wire::EventInput::standardInput), or the word of an agent that
// names its event as the second word (eventArgument) and a known event. Returns nothing when
// there is nothing to post, including for no words at all and for a source
// or session longer than maxWordBytes.
std::optional<AgentNotification> notificationFor(std::span<const std::string_view> words,
                                                 const ReadInput& readInput);

// Hands a notification to the session bus; must not throw.
using PostNotification = std::function<void(const AgentNotification&)>;

// Writes text to standard error.
using WriteError = std::function<void(std::string_view)>;

// One whole run: the usage text and a line feed to `writeError` when there
// are no words, otherwise at most one call of `post`. Returns the exit
// status, which is 0 in every case; nothing here writes standard output.
int runHook(std::span<const std::string_view> words, const ReadInput& readInput,
            const WriteError& writeError, const PostNotification& post);

}  // namespace lumelo::hook

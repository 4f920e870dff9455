/*
 * Tests how the hook command turns its command-line words and an agent's event input into at most
 * one AgentNotification. Most cases go through runHook with an injected input reader, error sink
 * and poster, so each case can check the report, the exit status, the error text and whether
 * standard input was read at all. Other tests call notificationFromEvent and notificationFor
 * directly, or check the usage text against the agent wire's tables. Recorded agent sessions are
 * replayed from fixture files. Limits on word length, path length, nesting depth, input size and
 * read time are checked through readBoundedInput and the parse functions.
 */
#include "HookCommand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumelo::hook {
namespace {

// What one runHook call did: the last report posted, how many reports were posted, how often the
// input reader was called, all text sent to the error sink, and the status runHook returned.
struct Outcome {
    std::optional<AgentNotification> posted;
    int postCount = 0;
    int inputReads = 0;
    std::string errors;
    int status = -1;
};

// The post callback keeps only the last notification but counts every call, so a run that posts
// twice shows up as postCount 2 and is not hidden behind a single posted value.
Outcome runWith(std::vector<std::string_view> words, std::string input) {
    Outcome run;
    run.status = runHook(
        words,
        [&] {
            // Counting reads lets a case prove that explicit forms such as "opencode working abc"
            // never touch standard input.
            ++run.inputReads;
            return input;
        },
        [&](std::string_view text) { run.errors += text; },
        [&](const AgentNotification& notification) {
            ++run.postCount;
            run.posted = notification;
        });
    return run;
}

// One table row: readsInput says whether runHook must call the input reader exactly once (event
// forms) or not at all (explicit forms); an empty expected means nothing may be posted.
struct Case {
    const char* what;
    std::vector<std::string_view> words;
    std::string input;
    std::optional<AgentNotification> expected;
    bool readsInput;
};

TEST(HookCommand, MapsWordsAndEventsToAtMostOneReport) {
    const std::string prompt = R"({"hook_event_name":"UserPromptSubmit","session_id":"s1"})";
    // A second word selects the explicit form even for claude: {"claude","waiting"} with a prompt
    // on input posts waiting/default and reads nothing. A non-string session falls back to
    // "default", but an empty string session is kept as "". Trailing text after the object,
    // arrays, bare numbers and event names that differ only in case post nothing.
    const std::vector<Case> cases = {
        {"claude event with a session",
         {"claude"},
         R"({"hook_event_name":"PreToolUse","session_id":"s1"})",
         AgentNotification{"claude", "working", "s1"},
         true},
        {"codex event without a session",
         {"codex"},
         R"({"hook_event_name":"PermissionRequest"})",
         AgentNotification{"codex", "waiting", "default"},
         true},
        {"event outside the table", {"claude"}, R"({"hook_event_name":"Compact"})", {}, true},
        {"event name differs in case", {"claude"}, R"({"hook_event_name":"pretooluse"})", {}, true},
        {"event name not a string", {"claude"}, R"({"hook_event_name":7})", {}, true},
        {"no event name", {"claude"}, R"({"session_id":"s1"})", {}, true},
        {"empty input", {"claude"}, "", {}, true},
        {"a JSON array", {"claude"}, R"([{"hook_event_name":"Stop"}])", {}, true},
        {"a bare number", {"claude"}, "42", {}, true},
        {"not JSON", {"claude"}, "hook_event_name=Stop", {}, true},
        {"an object followed by more", {"claude"}, prompt + " {}", {}, true},
        {"numeric session falls back",
         {"claude"},
         R"({"hook_event_name":"Stop","session_id":12})",
         AgentNotification{"claude", "waiting", "default"},
         true},
        {"empty session kept",
         {"claude"},
         R"({"hook_event_name":"SessionEnd","session_id":""})",
         AgentNotification{"claude", "ended", ""},
         true},
        {"whitespace around the object",
         {"codex"},
         "\n  " + prompt + "\n",
         AgentNotification{"codex", "working", "s1"},
         true},
        {"the transcript's path travels along",
         {"claude"},
         R"({"hook_event_name":"Stop","session_id":"s1","transcript_path":"/h/t.jsonl"})",
         AgentNotification{"claude", "waiting", "s1", "/h/t.jsonl"},
         true},
        {"a transcript path that is not a string is left out",
         {"claude"},
         R"({"hook_event_name":"Stop","session_id":"s1","transcript_path":null})",
         AgentNotification{"claude", "waiting", "s1"},
         true},
        {"explicit with a session",
         {"opencode", "working", "abc"},
         prompt,
         AgentNotification{"opencode", "working", "abc"},
         false},
        {"explicit form wins over claude",
         {"claude", "waiting"},
         prompt,
         AgentNotification{"claude", "waiting", "default"},
         false},
        {"explicit with an empty session",
         {"opencode", "working", ""},
         "",
         AgentNotification{"opencode", "working", "default"},
         false},
        {"explicit ignores words after the session",
         {"opencode", "ended", "abc", "extra"},
         "",
         AgentNotification{"opencode", "ended", "abc"},
         false},
        {"explicit state outside the three", {"opencode", "busy", "abc"}, "", {}, false},
        {"explicit state differs in case", {"opencode", "Working"}, "", {}, false},
        {"single word other than claude or codex", {"opencode"}, prompt, {}, false},
        {"single word Claude in capitals", {"Claude"}, prompt, {}, false},
    };
    // Every case must exit 0 with no error text, whether or not it posts; postCount is 1 exactly
    // when a report is expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = runWith(c.words, c.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.posted, c.expected);
        EXPECT_EQ(run.postCount, c.expected ? 1 : 0);
        EXPECT_EQ(run.inputReads, c.readsInput ? 1 : 0);
        EXPECT_EQ(run.errors, "");
    }
}

// The event-to-state table for the claude wire: each event name maps to exactly one of working,
// waiting or ended.
TEST(HookCommand, EveryEventOfTheTableMapsToItsState) {
    const std::vector<std::pair<std::string, std::string>> table = {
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
    };
    for (const auto& [event, state] : table) {
        SCOPED_TRACE(event);
        // session_id comes before hook_event_name here, the reverse of the other cases, so member
        // order must not matter to the parse.
        const auto report = notificationFromEvent(
            agent_wire::claude, R"({"session_id":"x","hook_event_name":")" + event + "\"}");
        EXPECT_EQ(report, (AgentNotification{"claude", state, "x"}));
    }
}

// Which notification counts as waiting, where the session is, and the event
// named as a word.
TEST(HookCommand, OnlyARealPromptMeansWaiting) {
    // Notification events give waiting only when notification_type names a permission prompt;
    // other types post nothing. Cursor's session comes from conversation_id. Copilot takes its
    // event as a second word and reads the session from the JSON input; if that input is
    // unreadable, the report still goes out with session "default". Copilot's permissionRequest
    // word posts nothing and does not read input.
    const std::vector<Case> cases = {
        {"gemini permission prompt",
         {"gemini"},
         R"({"hook_event_name":"Notification","notification_type":"ToolPermission","session_id":"g"})",
         AgentNotification{"gemini", "waiting", "g"},
         true},
        {"gemini other notification",
         {"gemini"},
         R"({"hook_event_name":"Notification"})",
         {},
         true},
        {"qwen sign-in says nothing",
         {"qwen"},
         R"({"hook_event_name":"Notification","notification_type":"auth_success"})",
         {},
         true},
        {"droid permission prompt",
         {"droid"},
         R"({"hook_event_name":"Notification","notification_type":"permission_prompt","session_id":"d"})",
         AgentNotification{"droid", "waiting", "d"},
         true},
        {"cursor end of turn leaves it idle",
         {"cursor"},
         R"({"hook_event_name":"stop","conversation_id":"c1"})",
         AgentNotification{"cursor", "ended", "c1"},
         true},
        {"cursor conversation",
         {"cursor"},
         R"({"hook_event_name":"beforeSubmitPrompt","conversation_id":"c1","generation_id":"x"})",
         AgentNotification{"cursor", "working", "c1"},
         true},
        {"copilot event as a word",
         {"copilot", "preToolUse"},
         R"({"sessionId":"p","toolName":"bash"})",
         AgentNotification{"copilot", "working", "p"},
         true},
        {"copilot permission prompt",
         {"copilot", "notification"},
         R"({"sessionId":"p","notification_type":"permission_prompt"})",
         AgentNotification{"copilot", "waiting", "p"},
         true},
        {"copilot other notification",
         {"copilot", "notification"},
         R"({"sessionId":"p","notification_type":"agent_idle"})",
         {},
         true},
        {"copilot payload unreadable",
         {"copilot", "sessionEnd"},
         "not json",
         AgentNotification{"copilot", "ended", "default"},
         true},
        {"copilot permissionRequest is not waiting",
         {"copilot", "permissionRequest"},
         "{}",
         {},
         false},
        {"copilot explicit state",
         {"copilot", "waiting"},
         "",
         AgentNotification{"copilot", "waiting", "default"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = runWith(c.words, c.input);
        EXPECT_EQ(run.posted, c.expected);
        EXPECT_EQ(run.inputReads, c.readsInput ? 1 : 0);
    }
}

// Whole sessions of the real agents as the agents suite recorded their hooks'
// standard input (a prompt, a permission prompt approved, one refused, a
// model error): the states the light goes through.
TEST(HookCommand, RecordedSessionsOfTheRealAgents) {
    // An agent and the space-separated sequence of states its recorded session must produce.
    struct Row {
        const char* agent;
        const char* states;
    };
    const Row rows[] = {
        {"gemini",
         "working working waiting working waiting working working waiting working waiting ended "
         "ended ended"},
        {"qwen",
         "working waiting working working working waiting waiting working waiting waiting "
         "working waiting working waiting working waiting waiting ended"},
        {"copilot",
         "working working waiting working waiting working working waiting working working "
         "waiting ended"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.agent);
        // Each line of a fixture file is one JSON record of a hook run.
        std::ifstream file(std::string(LUMELO_SOURCE_DIR) + "/tests/agents-e2e/fixtures/" +
                           row.agent + "/session.jsonl");
        ASSERT_TRUE(file) << "no recording";
        std::string states;
        std::set<std::string> sessions;
        for (std::string line; std::getline(file, line);) {
            const nlohmann::json recorded = nlohmann::json::parse(line);
            // Copilot's hooks are written per event, with its name as a word.
            std::vector<std::string_view> words{row.agent};
            std::string event;
            std::string input = line;
            // A record with a "hook" member is copilot-style: that member supplies the event word,
            // and the "stdin" member is serialized again to become the input. Any other record is
            // passed whole as the input.
            if (recorded.contains("hook")) {
                event = recorded["hook"].get<std::string>();
                words.push_back(event);
                input = recorded["stdin"].dump();
            }
            // Runs that post nothing add no state, so the string holds only posted states, joined
            // by single spaces.
            if (const Outcome run = runWith(words, input); run.posted) {
                states += (states.empty() ? "" : " ") + run.posted->state;
                sessions.insert(run.posted->session);
            }
        }
        EXPECT_EQ(states, row.states);
        // All reports in one recording must carry the same session, and it must not be the
        // fallback "default". This proves the session field was actually found for each agent.
        EXPECT_EQ(sessions.size(), 1u);
        EXPECT_FALSE(sessions.contains("default"));
    }
}

// With no words, the usage text plus a newline goes to the error sink. The status is still 0, and
// nothing is read or posted.
TEST(HookCommand, NoWordsPrintsUsageAndPostsNothing) {
    const Outcome run = runWith({}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, std::string(usageText) + "\n");
    EXPECT_EQ(run.postCount, 0);
    EXPECT_EQ(run.inputReads, 0);
}

// Every agent whose events come on standard input, and every report word,
// as the agent wire has them.
TEST(HookCommand, UsageNamesTheWireAgentsAndWords) {
    // Agents that read standard input are each followed by "|" and then the literal "source".
    // Agents that take an event argument are joined by "|". Sources with any other input kind
    // appear in neither list.
    std::string agents;
    std::string named;
    for (const agent_wire::AgentSource* source : agent_wire::agentSources) {
        if (source->input == agent_wire::EventInput::standardInput) {
            agents += std::string(source->word) + "|";
        } else if (source->input == agent_wire::EventInput::eventArgument) {
            named += (named.empty() ? "" : "|") + std::string(source->word);
        }
    }
    std::string words;
    for (agent_wire::Report report : agent_wire::allReports) {
        words += (words.empty() ? "" : "|") + std::string(agent_wire::toString(report));
    }
    EXPECT_EQ(usageText, "usage: lumelo-hook <" + agents + "source> [" + words +
                             "] [session]\n       lumelo-hook <" + named + "> <event>");
}

// The 100000-character tool response and the nested "hook_event_name":"Stop" inside tool_input
// must not change the result: only the top-level PostToolUse counts. The Unicode session comes
// back as the same UTF-8 text.
TEST(HookCommand, RealEventWithNestedPayloadAndUnicodeSession) {
    // Shaped like a real PostToolUse event: large nested members beside the two we read.
    const std::string event = R"({
        "session_id": "sé-\u00e9-🚀",
        "transcript_path": "/home/u/.claude/projects/x.jsonl",
        "cwd": "/home/u/src",
        "hook_event_name": "PostToolUse",
        "tool_name": "Bash",
        "tool_input": {"command": "ls", "nested": [1, 2, {"hook_event_name": "Stop"}]},
        "tool_response": {"stdout": ")" +
                              std::string(100000, 'x') + R"(", "exit": 0}
    })";
    EXPECT_EQ(
        notificationFromEvent(agent_wire::claude, event),
        (AgentNotification{"claude", "working", "sé-é-🚀", "/home/u/.claude/projects/x.jsonl"}));
}

// A 10 MB session identifier was posted and stored; ten million brackets
// took 763 MB to parse.
TEST(HookCommand, OverLongWordsAndDeepNestingPostNothing) {
    // Boundary: a session of exactly maxWordBytes bytes is accepted, and one byte more drops the
    // whole report.
    const std::string longWord(maxWordBytes + 1, 's');
    const std::string fits(maxWordBytes, 's');
    const std::string event = R"({"hook_event_name":"Stop","session_id":")";
    EXPECT_FALSE(notificationFromEvent(agent_wire::claude, event + longWord + "\"}"));
    EXPECT_EQ(notificationFromEvent(agent_wire::claude, event + fits + "\"}"),
              (AgentNotification{"claude", "waiting", fits}));
    // A transcript path is only a hint: too long, the report goes without it.
    const std::string longPath = "/" + std::string(maxPathBytes, 'p');
    EXPECT_EQ(notificationFromEvent(agent_wire::claude,
                                    event + "s\",\"transcript_path\":\"" + longPath + "\"}"),
              (AgentNotification{"claude", "waiting", "s"}));
    // The same length limit applies to words given on the command line, both the session and the
    // source.
    const std::vector<std::string_view> explicitLong{"opencode", "working", longWord};
    EXPECT_FALSE(notificationFor(explicitLong, [] { return std::string(); }));
    const std::vector<std::string_view> longSource{longWord, "working"};
    EXPECT_FALSE(notificationFor(longSource, [] { return std::string(); }));

    // Together with the enclosing object, the depth here is one more than maxInputNesting, so the
    // parse refuses it. A maxInputBytes run of '[' is refused as well.
    const std::string deep = R"({"hook_event_name":"Stop","x":)" +
                             std::string(maxInputNesting, '[') + std::string(maxInputNesting, ']') +
                             "}";
    EXPECT_FALSE(notificationFromEvent(agent_wire::claude, deep));
    EXPECT_FALSE(notificationFromEvent(agent_wire::claude, std::string(maxInputBytes, '[')));
}

// The agent waits for the hook: input that never ends, or never stops
// coming, must not hold it (4 s and 412 MB for 100 MB once).
TEST(HookCommand, ReadingInputIsBoundedInSizeAndTime) {
    // With SIGPIPE ignored, writes after the reader closes its end fail with an error instead of
    // killing the test process.
    std::signal(SIGPIPE, SIG_IGN);  // the writer outlives the reader
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The writer sends 64 chunks of 65536 bytes (4 MiB) and stops at the first failed write. The
    // expectation below therefore holds only while maxInputBytes is under that amount.
    std::thread writer([fd = fds[1]] {
        const std::string chunk(65536, ' ');
        for (int i = 0; i < 64; ++i) {  // 4 MB, or until the reader is gone
            if (::write(fd, chunk.data(), chunk.size()) <= 0) {
                break;
            }
        }
        ::close(fd);
    });
    // The 60 s timeout is far longer than the write takes, so only the size limit can end this
    // read.
    EXPECT_FALSE(readBoundedInput(fds[0], maxInputBytes, 60000));
    ::close(fds[0]);
    writer.join();

    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "{}", 2), 2);
    // The write end is still open, so no end of input arrives and the 50 ms timeout ends the read
    // with no result.
    EXPECT_FALSE(readBoundedInput(fds[0], maxInputBytes, 50));  // never closed
    ::close(fds[1]);
    // The earlier timed-out read has already taken the two bytes, so they do not come back here.
    EXPECT_EQ(readBoundedInput(fds[0], maxInputBytes, 60000), "");  // what was left: nothing

    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "{}", 2), 2);
    ::close(fds[1]);
    // When the writer closes after writing, the read returns exactly the bytes written.
    EXPECT_EQ(readBoundedInput(fds[0], maxInputBytes, 60000), "{}");
    ::close(fds[0]);
}

}  // namespace
}  // namespace lumelo::hook

/*
 * Tests for the AgentHookConfig functions that add and remove a hook command in an agent's JSON
 * settings text. connecting takes the file's bytes (or none), a command and an event list, and
 * returns new text. disconnecting returns the text with the hook's entries stripped, and
 * isConnected and disconnectingMovesOthers inspect text without changing it. The tests treat these
 * as byte-level edits: connecting then disconnecting must give back the input exactly, connecting
 * twice must change nothing, and input that isn't a JSON object must throw. Smaller helpers build
 * the hook command, the event list for each tool, a whole hooks file and a plugin source.
 */
#include "lumelo/agents/AgentHookConfig.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace lumelo {
namespace {

namespace config = AgentHookConfig;
using nlohmann::json;

// The command in the shape hookCommand produces: the path in single quotes, then the tool word.
// Most expectations below compare against it.
const std::string command = "'/opt/lumelo/lumelo-hook' claude";

// Connects with claudeEvents, so each caller names only the input and, where it matters, another
// command. std::nullopt means there are no input bytes, and the first test shows that this yields
// a fresh file.
std::string connect(std::optional<std::string_view> bytes, const std::string& cmd = command) {
    return config::connecting(bytes, cmd, claudeEvents);
}

// The group that connecting writes for one command: an object whose hooks array holds a single
// command entry. Results are compared with it after parsing, so the order of keys doesn't matter.
json group(const std::string& cmd) {
    return {{"hooks", json::array({{{"type", "command"}, {"command", cmd}}})}};
}

TEST(AgentHookConfig, ConnectingNothingWritesOnlyLumelosHooks) {
    // Two-space indent, the events in their order, slashes as they are, one
    // final line feed.
    const std::string group = R"([
      {
        "hooks": [
          {
            "type": "command",
            "command": "'/opt/lumelo/lumelo-hook' claude"
          }
        ]
      }
    ])";
    // Built by hand rather than with json::dump, so the test pins the exact bytes, including the
    // order in which claudeEvents lists the events.
    const std::string expected =
        "{\n  \"hooks\": {\n    \"UserPromptSubmit\": " + group +
        ",\n    \"PreToolUse\": " + group + ",\n    \"PostToolUse\": " + group +
        ",\n    \"PermissionRequest\": " + group + ",\n    \"Notification\": " + group +
        ",\n    \"Stop\": " + group + ",\n    \"StopFailure\": " + group +
        ",\n    \"SessionEnd\": " + group + "\n  }\n}\n";
    // No bytes, empty bytes and whitespace-only bytes all count as no file, so each must give the
    // same text.
    for (std::optional<std::string_view> blank :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
          std::optional<std::string_view>{" \n\t\r\n  "}}) {
        EXPECT_EQ(connect(blank), expected);
    }
    // What connecting writes must be recognised by isConnected.
    EXPECT_TRUE(config::isConnected(expected));
}

TEST(AgentHookConfig, ConnectingKeepsTheUsersMembersAndIsIdempotent) {
    // The user's own Stop group has a matcher, the Custom event carries a timeout, and a URL's
    // slashes must stay unescaped.
    const std::string users = R"({
        "model": "opus", "env": {"URL": "https://example.com/a/b"},
        "hooks": {
            "Stop": [{"matcher": "*", "hooks": [{"type": "command", "command": "notify-send done"}]}],
            "Custom": [{"hooks": [{"type": "command", "command": "echo hi", "timeout": 5}]}]
        }
    })";
    // The first connect uses an older path and the second uses the default command, as after the
    // hook binary moved. The second call must replace the first's entries rather than add new ones
    // beside them.
    const std::string once = connect(users, "'/old place/lumelo-hook' claude");
    const std::string moved = connect(once);

    json result = json::parse(moved);
    EXPECT_EQ(result["model"], "opus");
    EXPECT_EQ(result["env"]["URL"], "https://example.com/a/b");
    EXPECT_EQ(result["hooks"]["Custom"], json::parse(users)["hooks"]["Custom"]);
    // The user's group stays first; Lumelo's follows, with the newer command.
    EXPECT_EQ(result["hooks"]["Stop"],
              json::array({json::parse(users)["hooks"]["Stop"][0], group(command)}));
    // Every event in claudeEvents must end in exactly one group with the new command, so no entry
    // of the old path survives.
    for (std::string_view event : claudeEvents) {
        SCOPED_TRACE(event);
        EXPECT_EQ(result["hooks"][std::string(event)].back(), group(command));
    }
    // Checked on the raw text, because parsing would hide an escaped slash.
    EXPECT_NE(moved.find("\"URL\": \"https://example.com/a/b\""), std::string::npos);
    // Connecting text that is already connected returns it byte for byte.
    EXPECT_EQ(connect(moved), moved);
    // Disconnecting undoes both connects and restores the user's exact bytes, not merely equal
    // JSON.
    EXPECT_EQ(config::disconnecting(moved), users);
    EXPECT_EQ(config::disconnecting(users), users);  // nothing of ours: untouched
}

// Whether `inner`'s bytes all appear in `outer`, in order.
bool isSubsequence(std::string_view inner, std::string_view outer) {
    // Greedy match: at moves past inner's next byte whenever outer supplies it. For inner "ac" and
    // outer "abc", a matches (at 1), b doesn't, and c matches (at 2), so the result is true. An
    // empty inner always matches.
    std::size_t at = 0;
    for (char c : outer) {
        // The bool adds 0 or 1. The size check stops reads past inner's end once inner is fully
        // matched.
        at += at < inner.size() && inner[at] == c;
    }
    return at == inner.size();
}

// People keep these files in version control: connecting once re-indented
// them, sorted their keys and dropped the final line feed.
TEST(AgentHookConfig, ConnectThenDisconnectGivesBackTheExactBytes) {
    // Compact, four-space, CRLF and tab layouts, a file with no final line feed, unusual number
    // and string spellings, an empty object and an empty matcher. Each must survive the round trip
    // byte for byte.
    const std::string files[] = {
        R"({"theme":"dark"})",
        "{\n    \"permissions\": {\n        \"allow\": [\"Bash(npm run lint)\", "
        "\"Read(~/.zshrc)\"],\n"
        "        \"deny\": []\n    },\n    \"theme\": \"dark\"\n}\n",
        R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"notify-send done"}]}]},"model":"opus"})"
        "\n",
        "{\r\n  \"theme\": \"dark\",\r\n  \"hooks\": {\r\n    \"Stop\": [\r\n      {\"hooks\": "
        "[{\"type\": \"command\", \"command\": \"say done\"}]}\r\n    ]\r\n  }\r\n}\r\n",
        "{\n\t\"theme\": \"dark\",\n\t\"env\": {\n\t\t\"A\": \"1\"\n\t}\n}",
        "\xEF\xBB\xBF{ \"n\": 1.0E+2, \"m\": -0, \"s\": \"\\u00e9\\/x\", \"hooks\" : { "
        "\"PreCompact\" : [ ] } }  ",
        "{}\n",
        "{\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"matcher\": \"\",\n        "
        "\"hooks\": [\n"
        "          {\n            \"type\": \"command\",\n            \"command\": \"mine\"\n"
        "          }\n        ]\n      }\n    ]\n  },\n  \"model\": \"opus\"\n}\n",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Both event lists are tried, because codexEvents has events that claudeEvents lacks, such
        // as Interrupt.
        for (auto events : {std::span<const std::string_view>(claudeEvents),
                            std::span<const std::string_view>(codexEvents)}) {
            const std::string connected = config::connecting(file, command, events);
            EXPECT_TRUE(config::isConnected(connected));
            // Connecting only inserts, so every byte of the original remains in order, including
            // its formatting and number spellings.
            EXPECT_TRUE(isSubsequence(file, connected)) << connected;
            EXPECT_EQ(config::connecting(connected, command, events), connected);
            // Removing what was inserted restores the input exactly.
            EXPECT_EQ(config::disconnecting(connected), file) << connected;
            // The file's own line endings, indentation and ending.
            const bool crlf = file.find("\r\n") != std::string::npos;
            // Every line feed, including those in the inserted text, must follow a carriage return
            // exactly when the input used CRLF.
            for (std::size_t at = connected.find('\n'); at != std::string::npos;
                 at = connected.find('\n', at + 1)) {
                EXPECT_EQ(connected[at - 1] == '\r', crlf);
            }
            // In a tab-indented file the inserted lines must also use tabs, so no line may begin
            // with a space.
            if (file.find("\n\t") != std::string::npos) {
                EXPECT_EQ(connected.find("\n "), std::string::npos);
            }
            // Whatever follows the last closing brace, such as a line feed, trailing spaces or
            // nothing at all, must match the input.
            EXPECT_EQ(connected.substr(connected.rfind('}')), file.substr(file.rfind('}')));
        }
    }
}

TEST(AgentHookConfig, NewEntriesFollowTheFilesIndentation) {
    // A one-event list keeps the expected text short.
    const std::string_view stop[] = {"Stop"};
    // With four-space input, hooks is appended after the last member, that member gains a comma,
    // and each level nests four more spaces. In the second case the new group takes the indent of
    // the user's group line, and each inner level adds two spaces.
    EXPECT_EQ(config::connecting("{\n    \"theme\": \"dark\"\n}\n", command, stop),
              "{\n    \"theme\": \"dark\",\n    \"hooks\": {\n        \"Stop\": [\n"
              "            {\n                \"hooks\": [\n                    {\n"
              "                        \"type\": \"command\",\n"
              "                        \"command\": \"'/opt/lumelo/lumelo-hook' claude\"\n"
              "                    }\n                ]\n            }\n        ]\n    }\n}\n");
    // A group of the user's on one line: Lumelo's follows on a line of its own.
    EXPECT_EQ(
        config::connecting("{\"hooks\": {\"Stop\": [\n  {\"hooks\": []}\n]}}", command, stop),
        "{\"hooks\": {\"Stop\": [\n  {\"hooks\": []},\n  {\n    \"hooks\": [\n      {\n"
        "        \"type\": \"command\",\n"
        "        \"command\": \"'/opt/lumelo/lumelo-hook' claude\"\n      }\n    ]\n  }\n]}}");
}

TEST(AgentHookConfig, ConnectingAgainReplacesLumelosEntryInPlace) {
    // The user added a Stop hook after connecting; Codex keys its trust by
    // position, so connecting again (after Lumelo moved) must not move it.
    const std::string before = R"({"hooks": {
        "Stop": [{"hooks": [{"type": "command", "command": "'/old/lumelo-hook' codex"}]},
                 {"hooks": [{"type": "command", "command": "mine"}]}],
        "PreToolUse": [{"matcher": "x", "hooks": [
            {"type": "command", "command": "first"},
            {"type": "command", "command": "'/old/lumelo-hook' codex", "timeout": 9},
            {"type": "command", "command": "last"}]}],
        "Notification": [{"hooks": [{"type": "command", "command": "'/old/lumelo-hook' codex"}]},
                         {"hooks": [{"type": "command", "command": "theirs"}]}],
        "Stop2": [{"hooks": [{"type": "command", "command": "x lumelo-hook"}]}]}})";
    // A new path. Old entries are matched by their command containing lumelo-hook, whatever their
    // path or tool word.
    const std::string cmd = "'/new/lumelo-hook' codex";
    const json after = json::parse(config::connecting(before, cmd, codexEvents));

    // The group with our entry keeps index 0 and takes the new command, so the user's group stays
    // second.
    EXPECT_EQ(after["hooks"]["Stop"], json::array({group(cmd), group("mine")}));
    // Inside a mixed group only the command string changes; the entry keeps its place and its
    // timeout.
    EXPECT_EQ(after["hooks"]["PreToolUse"][0]["hooks"],
              json::parse(R"([{"type": "command", "command": "first"},
                              {"type": "command", "command": "'/new/lumelo-hook' codex", "timeout": 9},
                              {"type": "command", "command": "last"}])"));
    // Events no longer hooked lose Lumelo's entries; new ones get a group.
    EXPECT_EQ(after["hooks"]["Notification"], json::array({group("theirs")}));
    // Stop2 isn't in codexEvents, so its only entry is removed and the emptied event goes with it.
    EXPECT_FALSE(after["hooks"].contains("Stop2"));
    // Interrupt had no entry and gets a fresh array holding one group.
    EXPECT_EQ(after["hooks"]["Interrupt"], json::array({group(cmd)}));

    // A second entry of Lumelo's under one event goes; the first stays put.
    const json twice = json::parse(config::connecting(
        R"({"hooks": {"Stop": [{"hooks": [{"command": "a lumelo-hook"}]}, {"hooks": [
            {"command": "mine"}, {"command": "b lumelo-hook"}]}]}})",
        cmd, codexEvents));
    // The second entry is deleted from the user's group. The first entry is rewritten with the new
    // command and gains a type field.
    EXPECT_EQ(
        twice["hooks"]["Stop"],
        json::parse(R"([{"hooks": [{"command": "'/new/lumelo-hook' codex", "type": "command"}]},
                              {"hooks": [{"command": "mine"}]}])"));
}

TEST(AgentHookConfig, TellsWhenDisconnectingMovesTheUsersHooks) {
    struct Row {
        const char* bytes;
        bool moves;
    };
    // The result is true when removing our entries would shift a user entry to a lower index. That
    // happens when ours comes before the user's in the group list or inside a group's hooks, and a
    // non-object after ours counts as well. Ours placed last, ours under another event, or text
    // that doesn't parse all give false.
    const Row rows[] = {
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "mine"}]}, {"hooks": [{"command": "x lumelo-hook"}]}]}})",
         false},
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "x lumelo-hook"}]}, {"hooks": [{"command": "mine"}]}]}})",
         true},
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "mine"}, {"command": "x lumelo-hook"}]}]}})",
         false},
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "x lumelo-hook"}, {"command": "mine"}]}]}})",
         true},
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "x lumelo-hook"}]}, 7]}})", true},
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "x lumelo-hook"}]}], "A": [{"hooks": []}]}})",
         false},
        {"not json", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        // The check never throws, not even on text that isn't JSON.
        EXPECT_EQ(config::disconnectingMovesOthers(row.bytes), row.moves);
    }
}

TEST(AgentHookConfig, StripRemovesOnlyLumelosEntries) {
    struct Row {
        const char* name;
        const char* before;
        const char* afterDisconnect;
    };
    const Row rows[] = {
        {"a mixed group keeps the user's entry",
         R"({"hooks": {"Stop": [{"matcher": "x", "hooks": [
              {"type": "command", "command": "mine"},
              {"type": "command", "command": "'/a/lumelo-hook' claude"}]}]}})",
         R"({"hooks": {"Stop": [{"matcher": "x", "hooks": [
              {"type": "command", "command": "mine"}]}]}})"},
        {"groups, events and hooks left empty go",
         R"({"a": 1, "hooks": {"Stop": [{"hooks": [{"command": "x lumelo-hook y"}]}]}})",
         R"({"a": 1})"},
        {"an empty event array of the user's stays",
         R"({"hooks": {"Stop": [], "Other": [1], "Pre": [{"hooks": [{"command": "lumelo-hook"}]}]}})",
         R"({"hooks": {"Stop": [], "Other": [1]}})"},
        {"ours first, then the user's",
         "{\n  \"hooks\": {\n    \"Stop\": [\n      {\"hooks\": [{\"command\": "
         "\"lumelo-hook\"}]},\n"
         "      {\"hooks\": [{\"command\": \"mine\"}]}\n    ]\n  }\n}\n",
         "{\n  \"hooks\": {\n    \"Stop\": [\n      {\"hooks\": [{\"command\": \"mine\"}]}\n    "
         "]\n  }\n}\n"},
        {"odd shapes are carried through",
         R"({"hooks": {"Stop": "text", "Pre": [7, {"x": 1}, {"hooks": "no"}, {"hooks": [3]}]}})",
         R"({"hooks": {"Stop": "text", "Pre": [7, {"x": 1}, {"hooks": "no"}, {"hooks": [3]}]}})"},
        {"a command that is not text is not ours",
         R"({"hooks": {"Stop": [{"hooks": [{"command": ["lumelo-hook"]}]}]}})",
         R"({"hooks": {"Stop": [{"hooks": [{"command": ["lumelo-hook"]}]}]}})"},
        {"hooks as an array is left alone", R"({"hooks": ["lumelo-hook"]})",
         R"({"hooks": ["lumelo-hook"]})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Our entries are removed, and then so is any group, event array or hooks member that this
        // removal left empty. Anything that was already empty, or shaped oddly, stays as it was.
        const std::string out = config::disconnecting(row.before);
        EXPECT_EQ(json::parse(out), json::parse(row.afterDisconnect));
        // Only Lumelo's bytes go; nothing of ours: not a byte changes.
        EXPECT_EQ(out, row.afterDisconnect);
        // After disconnecting, nothing of ours remains to be detected.
        EXPECT_FALSE(config::isConnected(out));
    }
}

// Disconnect once rewrote files it had nothing to remove from, and every
// rewrite re-encoded the user's numbers (18446744073709551616 became
// 1.8446744073709552e+19, losing its value).
TEST(AgentHookConfig, NumbersKeepTheirTextThroughAnEdit) {
    // These numbers and escapes would be respelled by a parse-and-dump round trip, so they must
    // appear verbatim after both connect and disconnect.
    const std::string users = R"({"big": 18446744073709551616, "e": 1E2, "f": 0.10,
        "neg": -1.50e-3, "int": -7, "u": 18446744073709551615, "zero": -0, "s": "a\/b \u00e9",
        "hooks": {"Stop": [{"hooks": [{"command": "'/x/lumelo-hook' claude", "timeout": 1.0}]}]}})";
    const std::string connected = connect(users);
    const std::string disconnected = config::disconnecting(connected);
    for (const char* kept : {"\"big\": 18446744073709551616", "\"e\": 1E2", "\"f\": 0.10",
                             "\"neg\": -1.50e-3", "\"int\": -7", "\"u\": 18446744073709551615",
                             "\"zero\": -0", "\"s\": \"a\\/b \\u00e9\""}) {
        SCOPED_TRACE(kept);
        EXPECT_NE(connected.find(kept), std::string::npos) << connected;
        EXPECT_NE(disconnected.find(kept), std::string::npos) << disconnected;
    }
    // Lumelo's group was all of "hooks": the member goes, with its comma.
    EXPECT_EQ(disconnected, users.substr(0, users.find(",\n        \"hooks\"")) + "}");
    // A connected file with unusual numbers is still unchanged by connecting again.
    EXPECT_EQ(connect(connected), connected);
    EXPECT_FALSE(config::isConnected(disconnected));
}

TEST(AgentHookConfig, ConnectingReplacesWhatIsNotAContainer) {
    // A hooks member that is an array is replaced by an object with one member for each event in
    // claudeEvents.
    json result = json::parse(connect(R"({"hooks": ["x"]})"));
    EXPECT_EQ(result["hooks"].size(), claudeEvents.size());

    // A non-array value under an event we hook is replaced, while a value under an event we don't
    // hook is kept.
    result = json::parse(connect(R"({"hooks": {"Stop": {"not": "an array"}, "Other": 1}})"));
    EXPECT_EQ(result["hooks"]["Stop"], json::array({group(command)}));
    EXPECT_EQ(result["hooks"]["Other"], 1);
}

TEST(AgentHookConfig, RefusesWhatItCannotEdit) {
    // Valid JSON whose top level isn't an object: both edits must throw ConfigError with the fixed
    // message shown below.
    const char* notObjects[] = {"[]", "[{\"hooks\": {}}]", "\"text\"", "42", "null", " true\n"};
    for (const char* bytes : notObjects) {
        SCOPED_TRACE(bytes);
        // The unary plus turns the captureless lambdas into plain function pointers, so both fit
        // in one initializer list.
        for (auto edit : {+[](std::string_view b) { return connect(b); },
                          +[](std::string_view b) { return config::disconnecting(b); }}) {
            try {
                edit(bytes);
                ADD_FAILURE() << "accepted";
            } catch (const config::ConfigError& error) {
                EXPECT_STREQ(error.what(),
                             "The file isn't a JSON object, so Lumelo left it alone.");
            }
        }
        // isConnected answers false here rather than throwing.
        EXPECT_FALSE(config::isConnected(bytes));
    }

    // Nesting 100000 arrays deep; the parser must report this as an exception.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Each of these inputs must throw from both edits, and isConnected must say false for each.
    const std::string notJson[] = {"{",        "{\"a\": 1,}",    "{} // note",        "{} {}",
                                   "\xEF\xBB", "{\"a\": 1e999}", "{\"a\": \"\xFF\"}", deep};
    for (const std::string& bytes : notJson) {
        SCOPED_TRACE(bytes.substr(0, 20));
        EXPECT_THROW(connect(bytes), std::exception);
        EXPECT_THROW(config::disconnecting(bytes), std::exception);
        EXPECT_FALSE(config::isConnected(bytes));
    }
    // A parse failure must surface as some other exception with a non-empty message, so callers
    // can tell it apart from ConfigError.
    try {
        connect("{");
    } catch (const config::ConfigError&) {
        ADD_FAILURE() << "a parser failure is not the not-an-object error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
}

TEST(AgentHookConfig, DetectsOnlyProperEntries) {
    struct Row {
        const char* bytes;
        bool connected;
    };
    // isConnected needs the full path from hooks to an event, then an array of groups, then a
    // group's hooks array, then an object whose command string contains lumelo-hook. Other
    // elements of these arrays are skipped, and a longer name such as lumelo-hook-old still
    // matches.
    const Row rows[] = {
        {R"({"command": "lumelo-hook", "hooks": {}})", false},
        {R"({"hooks": {"Stop": {"hooks": [{"command": "lumelo-hook"}]}}})", false},
        {R"({"hooks": {"Stop": [{"command": "lumelo-hook"}]}})", false},
        {R"({"hooks": {"Stop": [{"hooks": ["lumelo-hook"]}]}})", false},
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "/x/lumelo-hook-old codex"}]}]}})", true},
        {R"({"hooks": {"A": 1, "Stop": [2, {"hooks": [{"command": "env lumelo-hook"}]}]}})", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(config::isConnected(row.bytes), row.connected);
    }
    // With no bytes at all, the answer is false.
    EXPECT_FALSE(config::isConnected(std::nullopt));
}

// Cursor's events hold the entries themselves; one entry more or less than
// the user's is all that changes, and a new file says its version.
TEST(AgentHookConfig, AFlatFileGetsEntriesWithoutGroups) {
    const std::string cmd = "'/opt/lumelo/lumelo-hook' cursor";
    const std::string users =
        "{\n  \"version\": 1,\n  \"hooks\": {\n    \"stop\": [\n      {\n        "
        "\"command\": \"./audit.sh\"\n      }\n    ]\n  }\n}\n";
    // The trailing true selects the flat layout, in which entries sit directly in each event's
    // array with only a command member.
    const std::string connected = config::connecting(users, cmd, cursorEvents, true);
    const json parsed = json::parse(connected);
    EXPECT_EQ(parsed["version"], 1);
    EXPECT_EQ(parsed["hooks"]["stop"],
              json::parse(R"([{"command": "./audit.sh"}, {"command": ")" +
                          std::string("'/opt/lumelo/lumelo-hook' cursor") + R"("}])"));
    EXPECT_EQ(parsed["hooks"]["beforeSubmitPrompt"],
              json::parse(R"([{"command": ")" + cmd + R"("}])"));
    EXPECT_TRUE(config::isConnected(connected, true));
    // Without the flag isConnected looks for groups, so flat entries don't count.
    EXPECT_FALSE(config::isConnected(connected));  // no proper group
    EXPECT_EQ(config::connecting(connected, cmd, cursorEvents, true), connected);
    // The flat layout keeps the same guarantees: connecting again changes nothing, and
    // disconnecting restores the user's bytes.
    EXPECT_EQ(config::disconnecting(connected, true), users);

    // With no file, the flat layout writes one array for each event in cursorEvents.
    const json created = json::parse(config::connecting(std::nullopt, cmd, cursorEvents, true));
    EXPECT_EQ(created["version"], 1);
    EXPECT_EQ(created["hooks"].size(), cursorEvents.size());
}

TEST(AgentHookConfig, CopilotHooksFileNamesEachEvent) {
    // copilotHooks builds a whole file rather than editing one. Each event maps to one entry whose
    // bash string holds the quoted path, the tool word and the event name, with a timeoutSec of 5.
    const json file = json::parse(config::copilotHooks("/opt/it's/lumelo-hook"));
    EXPECT_EQ(file["version"], 1);
    ASSERT_EQ(file["hooks"].size(), copilotEvents.size());
    EXPECT_EQ(file["hooks"]["notification"],
              json::parse(R"([{"type": "command", "bash": "'/opt/it'\\''s/lumelo-hook' copilot )"
                          R"(notification", "timeoutSec": 5}])"));
    // The file has no permissionRequest key.
    EXPECT_FALSE(file["hooks"].contains("permissionRequest"));
}

TEST(AgentHookConfig, HookCommandQuotesThePath) {
    // A single quote in the path becomes a closing quote, an escaped quote and a reopening quote,
    // the usual way to embed one inside a POSIX shell single-quoted word.
    EXPECT_EQ(config::hookCommand("/opt/lumelo/lumelo-hook", AgentTool::codex),
              "'/opt/lumelo/lumelo-hook' codex");
    EXPECT_EQ(config::hookCommand("/home/o'neil/Bob's apps/lumelo-hook", AgentTool::claude),
              R"('/home/o'\''neil/Bob'\''s apps/lumelo-hook' claude)");
    // The opencode list is empty, and both codex and claude list PermissionRequest at index 3.
    EXPECT_TRUE(config::events(AgentTool::opencode).empty());
    EXPECT_EQ(config::events(AgentTool::codex)[3], "PermissionRequest");
    EXPECT_EQ(config::events(AgentTool::claude)[3], "PermissionRequest");
}

TEST(AgentHookConfig, OpenCodePluginEmbedsThePathAsAStringLiteral) {
    // The path holds a double quote and a backslash, and both must be escaped in the string
    // literal.
    const std::string text = config::openCodePlugin("/home/a\"b\\c/lumelo-hook");
    EXPECT_TRUE(text.starts_with(
        "// Added by Lumelo (lumelo-hook): lights your laptop's logo while OpenCode works.\n"
        "// Lumelo's Disconnect button removes this file.\n"));
    EXPECT_NE(text.find("\nconst hook = \"/home/a\\\"b\\\\c/lumelo-hook\";\n"), std::string::npos);
    // Both the named export and the default export of OpenCode's newer loaders.
    EXPECT_NE(text.find("\nexport const Lumelo = async () => {\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\nexport default { id: \"lumelo\", server: Lumelo };\n"));
    // The plugin is written with line feeds only.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The same path always gives the same text, so rewriting the plugin changes nothing.
    EXPECT_EQ(config::openCodePlugin("/p/lumelo-hook"), config::openCodePlugin("/p/lumelo-hook"));
    // Not even an unrepresentable path makes it throw.
    EXPECT_NE(config::openCodePlugin("/bad\xFF/lumelo-hook").find("lumelo-hook\";"),
              std::string::npos);
}

}  // namespace
}  // namespace lumelo

/*
 * Tests how Lumelo reads and checks whether Codex trusts its hooks. hookStates turns the text of a
 * Codex TOML config into a map from each hooks.state key to its trusted hash and optional enabled
 * flag. lumeloPositions finds Lumelo's entries in a hooks JSON file and gives each one a key of
 * the form path:event:group:index, plus the JSON form whose hash Codex records. trusted then
 * compares those positions against the parsed states, using a caller-supplied SHA-256 function.
 */
#include "lumelo/agents/CodexHookTrust.h"

#include <gtest/gtest.h>

#include "lumelo/agents/AgentHookConfig.h"

namespace lumelo {
namespace {

namespace trust = CodexHookTrust;
using States = std::map<std::string, trust::HookState>;

// Each row pairs a config text with the exact map it must yield. A value of the wrong type leaves
// its key present with an empty state, while a malformed file yields no states at all.
TEST(CodexHookTrust, ReadsTheHookStatesOfAConfigFile) {
    struct Row {
        const char* name;
        const char* toml;
        States states;
    };
    // Text inside multi-line strings and arrays is not a header. An array of tables such as
    // [[hooks.state]] holds no states. A dotted key under [other] lands under other.hooks.state,
    // not hooks.state.
    const Row rows[] = {
        {"as Codex writes it",
         "model = \"gpt-5\"\n\n[hooks.state]\n\n"
         "[hooks.state.\"/h/.codex/hooks.json:stop:0:0\"]\n"
         "trusted_hash = \"sha256:ab\"\n\n"
         "[hooks.state.\"/h/.codex/hooks.json:stop:1:0\"]\n"
         "trusted_hash = \"sha256:cd\"\nenabled = false\n",
         {{"/h/.codex/hooks.json:stop:0:0", {"sha256:ab", {}}},
          {"/h/.codex/hooks.json:stop:1:0", {"sha256:cd", false}}}},
        {"inline tables, dotted keys, literal strings, comments",
         "hooks.state.'a:b' = { trusted_hash = 'x', enabled = true } # note\n"
         "[hooks]\nstate.c.trusted_hash = \"y\" # \"not a string\"\n"
         "[ hooks . state ]\n\"d\" = {trusted_hash=\"z\"}\n",
         {{"a:b", {"x", true}}, {"c", {"y", {}}}, {"d", {"z", {}}}}},
        {"escapes in a key",
         "[hooks.state.\"C:\\\\x\\\"y\\u00e9:stop:0:0\"]\ntrusted_hash = \"h\"\n",
         {{"C:\\x\"y\xC3\xA9:stop:0:0", {"h", {}}}}},
        {"what only looks like a table",
         "note = \"\"\"\n[hooks.state.\"fake\"]\ntrusted_hash = \"no\"\n\"\"\"\n"
         "list = [\n  \"[hooks.state.x]\", # ]\n  { a = 1 },\n]\n"
         "[[hooks.state]]\ntrusted_hash = \"no\"\n"
         "[other]\nhooks.state.e.trusted_hash = \"nested elsewhere\"\n",
         {}},
        {"values of other types are not states",
         "[hooks.state.k]\ntrusted_hash = 12\nenabled = \"no\"\nwhen = 1979-05-27 07:32:00Z\n",
         {{"k", {}}}},
        {"a broken file counts for nothing",
         "[hooks.state.\"k\"]\ntrusted_hash = \"h\"\n[broken\n",
         {}},
        {"an unfinished string", "[hooks.state.\"k\"]\ntrusted_hash = \"h\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(trust::hookStates(row.toml), row.states);
    }
    // A hundred thousand unclosed brackets or braces must end in an empty map rather than a
    // failure.
    EXPECT_TRUE(trust::hookStates(std::string(100000, '[')).empty());
    EXPECT_TRUE(trust::hookStates("a = " + std::string(100000, '{')).empty());
}

// A header of thousands of dotted parts over thousands of keys once took
// half a minute to read; each key below a header must not cost its length.
TEST(CodexHookTrust, ReadsLongHeadersAndKeysForWhatTheyHold) {
    // This header runs 20000 parts deeper than hooks.state.<key>, so none of the 2000 keys below
    // it is a state. It exists to make each key's cost visible if it grew with the header's
    // length.
    std::string deep = "[hooks.state";
    for (int i = 0; i < 20000; ++i) {
        deep += ".p" + std::to_string(i);
    }
    deep += "]\n";
    const std::string longKey(8000, 'k');
    std::string longTable = "[hooks.state.\"" + longKey + "\"]\n";
    std::string dottedKey = "hooks.state.x.trusted_hash";
    for (int i = 0; i < 20000; ++i) {
        dottedKey += ".q";
    }
    for (int i = 0; i < 2000; ++i) {
        deep += "trusted_hash" + std::to_string(i) + " = \"no\"\n";
        longTable += "enabled = " + std::string(i % 2 ? "true" : "false") + "\n";
    }
    longTable += "trusted_hash = \"h\"\n";
    EXPECT_TRUE(trust::hookStates(deep).empty());
    // Under the table hooks.state.x, trusted_hash is followed by 20000 more parts, so it names a
    // table, not a hash string.
    EXPECT_TRUE(trust::hookStates(dottedKey + " = \"no\"\n").empty());
    EXPECT_EQ(trust::hookStates(longTable), (States{{longKey, {"h", true}}}));
    // The deep table must not stop the table that follows it from being read.
    EXPECT_EQ(trust::hookStates(deep + longTable), (States{{longKey, {"h", true}}}));
    // No hook's key is that long: such a table holds nothing of Lumelo's.
    EXPECT_TRUE(trust::hookStates("[hooks.state.\"" + std::string(200000, 'k') +
                                  "\"]\ntrusted_hash = \"h\"\n")
                    .empty());
}

// Codex keys events in snake case, for example UserPromptSubmit becomes user_prompt_submit.
TEST(CodexHookTrust, NamesEventsAsCodexKeysThem) {
    EXPECT_EQ(trust::eventKey("UserPromptSubmit"), "user_prompt_submit");
    EXPECT_EQ(trust::eventKey("Stop"), "stop");
    EXPECT_EQ(trust::eventKey("PermissionRequest"), "permission_request");
}

TEST(CodexHookTrust, FindsLumelosPositionsAndTheFormCodexHashes) {
    const std::string command = "'/opt/lumelo/lumelo-hook' codex";
    const std::string hooks = AgentHookConfig::connecting(
        R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "mine"}]}],
                      "PreToolUse": [{"matcher": "Bash", "hooks": [
                          {"type": "command", "command": "mine"},
                          {"type": "command", "command": "x lumelo-hook", "timeout": 5}]}]}})",
        command, codexEvents);
    // The user's own Stop group is group 0, so Lumelo's added group is stop:1:0. In PreToolUse,
    // the user's entry sits at index 0 of group 0, so Lumelo's entry is pre_tool_use:0:1.
    const auto positions = trust::lumeloPositions(hooks, "/h/.codex/hooks.json");

    // Lumelo places exactly one entry for each Codex event.
    ASSERT_EQ(positions.size(), codexEvents.size());
    const auto find = [&](const std::string& key) {
        for (const auto& position : positions) {
            if (position.key == key) {
                return position.identity;
            }
        }
        return std::string("missing");
    };
    EXPECT_EQ(
        find("/h/.codex/hooks.json:stop:1:0"),
        R"({"event_name":"stop","hooks":[{"async":false,"command":"'/opt/lumelo/lumelo-hook' codex","timeout":600,"type":"command"}]})");
    // Codex gives the hooks of a session's end one second, the others ten minutes.
    EXPECT_EQ(
        find("/h/.codex/hooks.json:interrupt:0:0"),
        R"({"event_name":"interrupt","hooks":[{"async":false,"command":"'/opt/lumelo/lumelo-hook' codex","timeout":1,"type":"command"}]})");
    EXPECT_NE(find("/h/.codex/hooks.json:session_end:0:0").find("\"timeout\":1,"),
              std::string::npos);
    // An entry the user tuned keeps their timeout and the group's matcher.
    EXPECT_EQ(
        find("/h/.codex/hooks.json:pre_tool_use:0:1"),
        R"({"event_name":"pre_tool_use","hooks":[{"async":false,"command":"'/opt/lumelo/lumelo-hook' codex","timeout":5,"type":"command"}],"matcher":"Bash"})");

    // Empty text, a non-object hooks value, broken JSON and a non-list event all give no
    // positions.
    for (const char* notHooks : {"", "[]", "{\"hooks\": []}", "{", "{\"hooks\": {\"Stop\": 1}}"}) {
        SCOPED_TRACE(notHooks);
        EXPECT_TRUE(trust::lumeloPositions(notHooks, "/h").empty());
    }
    EXPECT_TRUE(trust::lumeloPositions(std::nullopt, "/h").empty());
}

TEST(CodexHookTrust, TrustedOnlyWhenEveryPositionIsTrustedAsItIsNow) {
    const std::vector<trust::Position> positions{{"k1", "form1"}, {"k2", "form2"}};
    // With this hash, position k1 with form form1 is trusted only by the stored value
    // "sha256:h-form1".
    const trust::Sha256Hex fakeHash = [](std::string_view bytes) {
        return "h-" + std::string(bytes);
    };
    // An unset enabled flag counts as enabled, just as true does.
    const States all{{"k1", {"sha256:h-form1", {}}}, {"k2", {"sha256:h-form2", true}}};
    EXPECT_TRUE(trust::trusted(positions, all, fakeHash));

    States oneMissing = all;
    oneMissing.erase("k2");
    States oneChanged = all;
    oneChanged["k1"].trustedHash = "sha256:h-older form";
    States oneOff = all;
    oneOff["k2"].enabled = false;
    // Each of these fails on its own: a missing key, a hash of an older form, a disabled entry,
    // and no states at all.
    for (const States& states : {oneMissing, oneChanged, oneOff, States{}}) {
        EXPECT_FALSE(trust::trusted(positions, states, fakeHash));
    }
    // No positions means nothing of Lumelo's is installed, so nothing counts as trusted.
    EXPECT_FALSE(trust::trusted({}, all, fakeHash));
}

}  // namespace
}  // namespace lumelo

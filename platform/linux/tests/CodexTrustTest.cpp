// Lumelo's reading of Codex's trust against what Codex 0.171.0 itself
// recorded when its user chose "Trust all and continue".
#include <gtest/gtest.h>

#include "lumelo/agents/AgentHookConfig.h"
#include "lumelo/agents/CodexHookTrust.h"
#include "lumelo/platform/Sha256.h"

namespace lumelo {
namespace {

// Seven entries, one per hook event, each keyed by the hooks file path, the event name and two
// indexes, each holding a `sha256:` hash; the test passes only when the hashes computed for
// Lumelo's own hooks equal these.
const char* recorded = R"toml(model = "gpt-stub"

[hooks.state]

[hooks.state."/tmp/e/home/.codex/hooks.json:pre_tool_use:0:0"]
trusted_hash = "sha256:04f9a2a610e720404c3f3ec3f8ba35b66a1b46cb1f68a9e87754d4a3f4dbe7b4"

[hooks.state."/tmp/e/home/.codex/hooks.json:permission_request:0:0"]
trusted_hash = "sha256:688e937e0499e80e346a43278e7a9c2d3b6348b665d3073a572f38446740efeb"

[hooks.state."/tmp/e/home/.codex/hooks.json:post_tool_use:0:0"]
trusted_hash = "sha256:36ac2589f55047fefa10ed2a02ee07d0b43cf712e666aeff8ae9a7713883fb5e"

[hooks.state."/tmp/e/home/.codex/hooks.json:session_end:0:0"]
trusted_hash = "sha256:58167fc8d258f79a7e91696fd9900689f627fb4d94201e31331383eecd3acd06"

[hooks.state."/tmp/e/home/.codex/hooks.json:user_prompt_submit:0:0"]
trusted_hash = "sha256:07ec2c8687eadae074e8888e8b7269613e674155c2f2a25c102fb49b400ebfdb"

[hooks.state."/tmp/e/home/.codex/hooks.json:stop:0:0"]
trusted_hash = "sha256:e95d52707e4dfeaa0af40514910004f7358fb155817eb8cb52267c87f8561a4c"

[hooks.state."/tmp/e/home/.codex/hooks.json:interrupt:0:0"]
trusted_hash = "sha256:9c6bd597a02ab06e3e97d280f96caf7b4bd1ffe1a19dd35db94613a7632cbc24"
)toml";

TEST(CodexTrust, MatchesWhatCodexRecorded) {
    // Builds the hooks file from no earlier content, holding only Lumelo's command for each of
    // `codexEvents`.
    const std::string hooks = AgentHookConfig::connecting(
        std::nullopt, "'/work/wt/issue11/build/bin/lumelo-hook' codex", codexEvents);
    // Positions are named against the same hooks file path as the keys in `recorded`, so they can
    // line up with those keys.
    const auto positions = CodexHookTrust::lumeloPositions(hooks, "/tmp/e/home/.codex/hooks.json");
    // One position per entry in `recorded`; a different count means the keys can't all match.
    ASSERT_EQ(positions.size(), 7u);
    const auto states = CodexHookTrust::hookStates(recorded);
    // `sha256Hex` is handed in as the hash function, so the digest of each hook's content is
    // compared with its `trusted_hash`.
    EXPECT_TRUE(CodexHookTrust::trusted(positions, states, sha256Hex));

    // Lumelo in another place is a new hook to Codex.
    const std::string moved =
        AgentHookConfig::connecting(hooks, "'/opt/lumelo-hook' codex", codexEvents);
    // Only the command changed, yet its hashes differ from the recorded ones, so Codex's earlier
    // trust no longer covers it.
    EXPECT_FALSE(CodexHookTrust::trusted(
        CodexHookTrust::lumeloPositions(moved, "/tmp/e/home/.codex/hooks.json"), states,
        sha256Hex));
}

}  // namespace
}  // namespace lumelo

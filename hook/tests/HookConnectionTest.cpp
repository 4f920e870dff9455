/*
 * Tests the --connect and --disconnect commands of the hook against a temporary home directory.
 * Each run builds a HookFileEditor whose environment lookup knows only HOME, and captures standard
 * output and error as text. The tests then check the exit status, which tool folders were created,
 * and what the settings files hold.
 */
#include "HookConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "lumelo/agents/AgentHookConfig.h"
#include "lumelo/storage/AtomicFile.h"

namespace lumelo::hook {
namespace {

namespace fs = std::filesystem;

// `lumelo-hook --connect` in a home of the test's own.
class HookConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lumelo-hook-connect-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
    }
    void TearDown() override { fs::remove_all(home); }

    int run(std::vector<std::string_view> words) {
        out.clear();
        err.clear();
        // Any variable other than HOME reads as absent, so every hook file location is derived
        // from the test's home.
        const HookFileEditor editor(HookFileLocations([this](std::string_view name) {
            return name == "HOME" ? std::optional<std::string>(home.string()) : std::nullopt;
        }));
        return runConnection(
            words, editor, hookPath, [this](std::string_view t) { out += t; },
            [this](std::string_view t) { err += t; });
    }

    fs::path home;
    // This path is never run; it only appears, quoted, inside the hook command written to
    // settings.
    const fs::path hookPath = "/home/me/.local/bin/lumelo-hook";
    std::string out;
    std::string err;
};

TEST_F(HookConnectionTest, ConnectsTheToolsSetUpHereToItsOwnPath) {
    EXPECT_TRUE(isConnectionCommand(std::vector<std::string_view>{"--connect"}));
    EXPECT_FALSE(isConnectionCommand(std::vector<std::string_view>{"claude"}));

    // An empty home: exit 1 with "nothing to connect".
    EXPECT_EQ(run({"--connect"}), 1);
    EXPECT_NE(err.find("nothing to connect"), std::string::npos) << err;

    // Only .claude exists, so only Claude Code is connected, and no .codex folder appears.
    fs::create_directories(home / ".claude");
    EXPECT_EQ(run({"--connect"}), 0) << err;
    const fs::path settings = home / ".claude" / "settings.json";
    EXPECT_EQ(out, "Claude Code: connected (" + settings.string() + ")\n");
    const auto bytes = readFileIfPresent(settings);
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("'/home/me/.local/bin/lumelo-hook' claude"), std::string::npos);
    EXPECT_FALSE(fs::exists(home / ".codex")) << "only the tools set up here";

    // Naming a tool connects it even when its folder did not exist yet; an unknown tool name exits
    // with 2.
    EXPECT_EQ(run({"--connect", "codex"}), 0);
    EXPECT_TRUE(fs::exists(home / ".codex" / "hooks.json"));
    EXPECT_EQ(run({"--disconnect"}), 0);
    EXPECT_FALSE(AgentHookConfig::isConnected(readFileIfPresent(settings)));
    EXPECT_EQ(run({"--disconnect", "vim"}), 2);
    EXPECT_NE(err.find("Unknown tool vim"), std::string::npos);
}

TEST_F(HookConnectionTest, AFileItCannotEditIsReportedAndLeftAlone) {
    fs::create_directories(home / ".claude");
    // A JSON array is not an editable settings object: the run exits 1, the error starts with the
    // tool's display name, and the file keeps its bytes.
    writeFileAtomically(home / ".claude" / "settings.json", "[1]");
    EXPECT_EQ(run({"--connect", "claude"}), 1);
    EXPECT_TRUE(err.starts_with("Claude Code: ")) << err;
    EXPECT_EQ(readFileIfPresent(home / ".claude" / "settings.json"), "[1]");
}

}  // namespace
}  // namespace lumelo::hook

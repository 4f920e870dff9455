#include "lumelo/agents/HookFileEditor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>

#include "lumelo/agents/AgentHookConfig.h"
#include "lumelo/agents/CodexHookTrust.h"
#include "testing/OtherUser.h"

#include <nlohmann/json.hpp>

namespace lumelo {
namespace {

namespace fs = std::filesystem;

const fs::path hookTool = "/opt/Lumelo/bin/lumelo-hook";

std::string readAll(const fs::path& path) {
    auto bytes = readFileIfPresent(path);
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or("");
}

void writeAll(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A private HOME and environment per test; nothing reads the real ones.
class HookFileEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lumelo-hooks-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        environment["HOME"] = home.string();
    }
    void TearDown() override { fs::remove_all(home); }

    HookFileLocations locations() {
        return HookFileLocations([this](std::string_view name) -> std::optional<std::string> {
            auto found = environment.find(std::string(name));
            if (found == environment.end()) {
                return std::nullopt;
            }
            return found->second;
        });
    }
    HookFileEditor editor(WriteStep write = systemWrite) {
        return HookFileEditor(locations(), std::move(write));
    }

    fs::path settings() { return home / ".claude" / "settings.json"; }

    fs::path home;
    std::map<std::string, std::string> environment;
};

TEST_F(HookFileEditorTest, LocatesEachToolsFileFromTheEnvironment) {
    struct Row {
        std::map<std::string, std::string> variables;
        AgentTool tool;
        std::string directory;  // relative to HOME unless absolute
        std::string file;
    };
    const Row rows[] = {
        {{}, AgentTool::claude, ".claude", "settings.json"},
        {{{"CLAUDE_CONFIG_DIR", ""}}, AgentTool::claude, ".claude", "settings.json"},
        {{{"CLAUDE_CONFIG_DIR", "/etc/cc"}}, AgentTool::claude, "/etc/cc", "settings.json"},
        {{}, AgentTool::codex, ".codex", "hooks.json"},
        {{{"CODEX_HOME", ""}}, AgentTool::codex, ".codex", "hooks.json"},
        {{{"CODEX_HOME", "/srv/codex"}}, AgentTool::codex, "/srv/codex", "hooks.json"},
        {{}, AgentTool::opencode, ".config/opencode", "plugins/lumelo.js"},
        {{{"XDG_CONFIG_HOME", ""}}, AgentTool::opencode, ".config/opencode", "plugins/lumelo.js"},
        {{{"XDG_CONFIG_HOME", "/x"}}, AgentTool::opencode, "/x/opencode", "plugins/lumelo.js"},
        // Gemini CLI's variable names the folder that holds its .gemini.
        {{}, AgentTool::gemini, ".gemini", "settings.json"},
        {{{"GEMINI_CLI_HOME", "/g"}}, AgentTool::gemini, "/g/.gemini", "settings.json"},
        {{{"QWEN_HOME", "/q"}}, AgentTool::qwen, "/q", "settings.json"},
        {{}, AgentTool::copilot, ".copilot", "hooks/lumelo.json"},
        {{{"COPILOT_HOME", "/c"}}, AgentTool::copilot, "/c", "hooks/lumelo.json"},
        {{{"XDG_CONFIG_HOME", "/x"}}, AgentTool::kilo, "/x/kilo", "plugins/lumelo.js"},
        {{}, AgentTool::droid, ".factory", "hooks.json"},
        {{}, AgentTool::cursor, ".cursor", "hooks.json"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.directory);
        environment = row.variables;
        environment["HOME"] = home.string();
        EXPECT_EQ(locations().configDirectory(row.tool), home / row.directory);
        EXPECT_EQ(locations().hookFile(row.tool), home / row.directory / row.file);
    }
    EXPECT_EQ(HookFileLocations::backupFile("/a/settings.json"), "/a/settings.json.before-lumelo");

    environment = {{"HOME", ""}};
    EXPECT_THROW(locations().hookFile(AgentTool::claude), std::runtime_error);
    EXPECT_FALSE(editor().isConnected(AgentTool::claude));
    EXPECT_THROW(editor().install(AgentTool::codex, hookTool), std::runtime_error);
}

TEST_F(HookFileEditorTest, ConnectingWithoutAFileCreatesItAndNoBackup) {
    editor().install(AgentTool::claude, hookTool);

    EXPECT_EQ(readAll(settings()),
              AgentHookConfig::connecting(std::nullopt, "'/opt/Lumelo/bin/lumelo-hook' claude",
                                          claudeEvents));
    EXPECT_EQ(namesIn(settings().parent_path()), std::vector<std::string>{"settings.json"});
    EXPECT_TRUE(editor().isConnected(AgentTool::claude));
    EXPECT_FALSE(editor().isConnected(AgentTool::codex));

    editor().uninstall(AgentTool::claude);
    EXPECT_EQ(readAll(settings()), "{}\n");
    EXPECT_FALSE(editor().isConnected(AgentTool::claude));
}

TEST_F(HookFileEditorTest, TheFirstBackupIsKeptForever) {
    environment["CODEX_HOME"] = (home / "codex home").string();
    const fs::path file = home / "codex home" / "hooks.json";
    const std::string original = "  \n\t\n";
    writeAll(file, original);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    editor().install(AgentTool::codex, hookTool);
    const fs::path backup = HookFileLocations::backupFile(file);
    EXPECT_EQ(readAll(backup), original);
    EXPECT_TRUE(editor().isConnected(AgentTool::codex));
    // The copy is no more readable than the file; the file keeps its mode.
    EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    editor().install(AgentTool::codex, "/moved/lumelo-hook");
    editor().uninstall(AgentTool::codex);
    editor().install(AgentTool::codex, hookTool);
    EXPECT_EQ(readAll(backup), original);
    EXPECT_EQ(namesIn(file.parent_path()),
              (std::vector<std::string>{"hooks.json", "hooks.json.before-lumelo"}));
}

// Connect then disconnect once re-indented the user's file and sorted its
// keys; where connecting filled something empty of theirs, the backup gives
// it back.
TEST_F(HookFileEditorTest, ConnectThenDisconnectLeavesTheFileAsItWas) {
    const std::string files[] = {
        "{\"theme\":\"dark\"}",
        "{\n    \"theme\": \"dark\",\n    \"hooks\": {}\n}\n",
        "{\"hooks\": {\"Stop\": [], \"PreCompact\": [{\"hooks\": []}]}}\r\n",
        "{\"hooks\": {\"Stop\": \"not a list\"}}",
        "{ }",
        "  \n",
    };
    for (AgentTool tool :
         {AgentTool::claude, AgentTool::codex, AgentTool::gemini, AgentTool::cursor}) {
        const fs::path file = locations().hookFile(tool);
        for (const std::string& original : files) {
            SCOPED_TRACE(original);
            fs::remove_all(file.parent_path());
            writeAll(file, original);
            editor().install(tool, hookTool);
            EXPECT_TRUE(editor().isConnected(tool));
            editor().uninstall(tool);
            EXPECT_EQ(readAll(file), original);
            EXPECT_EQ(readAll(HookFileLocations::backupFile(file)), original);
        }
    }
}

// The backup once held Lumelo's own hooks (taken by a disconnect of a file
// Lumelo had created), and being one-time, never the user's later file.
TEST_F(HookFileEditorTest, TheBackupHoldsOnlyWhatTheUserMade) {
    const fs::path backup = HookFileLocations::backupFile(settings());
    editor().install(AgentTool::claude, hookTool);
    editor().uninstall(AgentTool::claude);
    editor().install(AgentTool::claude, hookTool);
    editor().uninstall(AgentTool::claude);
    EXPECT_EQ(readAll(settings()), "{}\n");
    EXPECT_FALSE(fs::exists(backup));

    // The user's real file, later: backed up before Lumelo's first change.
    const std::string users = "{\n  \"theme\": \"dark\"\n}\n";
    writeAll(settings(), users);
    editor().install(AgentTool::claude, hookTool);
    EXPECT_EQ(readAll(backup), users);

    // They change it while connected: the copy follows at Lumelo's next write.
    std::string changed = readAll(settings());
    changed.replace(changed.find("\"theme\": \"dark\""), 15, "\"theme\": \"light\"");
    writeAll(settings(), changed);
    editor().uninstall(AgentTool::claude);
    const std::string light = "{\n  \"theme\": \"light\"\n}\n";
    EXPECT_EQ(readAll(settings()), light);
    EXPECT_EQ(readAll(backup), light);

    // A copy of Lumelo's own hooks that older versions left is replaced by
    // the user's file, or removed when nothing of theirs is there.
    const std::string lumelos =
        AgentHookConfig::connecting(std::nullopt, "'/old/lumelo-hook' claude", claudeEvents);
    writeAll(backup, lumelos);
    editor().install(AgentTool::claude, hookTool);
    EXPECT_EQ(readAll(backup), light);
    writeAll(backup, lumelos);
    writeAll(settings(), lumelos);
    editor().uninstall(AgentTool::claude);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(readAll(settings()), "{}\n");
}

TEST_F(HookFileEditorTest, AFileItCannotEditStaysByteForByte) {
    struct Row {
        const char* name;
        std::string bytes;
        const char* message;  // empty: the parser's own
    };
    const Row rows[] = {
        {"top level array", "[1, 2]\n", "The file isn't a JSON object, so Lumelo left it alone."},
        {"not JSON", "{\"model\": \"opus\",,}", "isn't valid JSON (line 1, column 18)"},
        {"comments", "// mine\n{}", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(settings().parent_path());
        writeAll(settings(), row.bytes);
        for (bool connect : {true, false}) {
            try {
                connect ? editor().install(AgentTool::claude, hookTool)
                        : editor().uninstall(AgentTool::claude);
                ADD_FAILURE() << "succeeded";
            } catch (const std::exception& error) {
                EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
                    << error.what();
            }
            EXPECT_EQ(readAll(settings()), row.bytes);
        }
        // The backup made before the edit was refused stays.
        EXPECT_EQ(readAll(HookFileLocations::backupFile(settings())), row.bytes);
        EXPECT_FALSE(editor().isConnected(AgentTool::claude));
    }
}

TEST_F(HookFileEditorTest, AWriteThatFailsHalfwayChangesNothing) {
    const std::string original = R"({"model": "opus", "hooks": {"Stop": []}})";
    writeAll(settings(), original);
    int calls = 0;
    WriteStep diskFillsUp = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls == 1) {
            return ::write(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    };

    // First the backup cannot be written: no half copy is left to pass for one.
    try {
        editor(diskFillsUp).install(AgentTool::claude, hookTool);
        ADD_FAILURE() << "succeeded";
    } catch (const HookFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Lumelo couldn't change " + settings().string() +
                      ".before-lumelo (No space left on device). Check that you may write there, "
                      "then try again.");
    }
    EXPECT_EQ(readAll(settings()), original);
    EXPECT_EQ(namesIn(settings().parent_path()), std::vector<std::string>{"settings.json"});

    // With the backup in place, the settings file itself fails halfway.
    writeAll(HookFileLocations::backupFile(settings()), original);
    // (Disconnect has nothing of Lumelo's to remove here, so it writes nothing.)
    for (bool connect : {true, false}) {
        calls = 0;
        if (connect) {
            EXPECT_THROW(editor(diskFillsUp).install(AgentTool::claude, hookTool), HookFileError);
        } else {
            editor(diskFillsUp).uninstall(AgentTool::claude);
        }
        EXPECT_EQ(calls, connect ? 2 : 0);
        EXPECT_EQ(readAll(settings()), original);
        EXPECT_EQ(namesIn(settings().parent_path()),
                  (std::vector<std::string>{"settings.json", "settings.json.before-lumelo"}));
    }

    // A writer that takes a little at a time still gets the whole file out.
    WriteStep trickle = [](int fd, const void* data, std::size_t size) {
        return ::write(fd, data, std::min<std::size_t>(size, 7));
    };
    editor(trickle).install(AgentTool::claude, hookTool);
    EXPECT_TRUE(editor().isConnected(AgentTool::claude));
}

TEST_F(HookFileEditorTest, FailuresOfTheFileSystemAreReported) {
    // The config folder cannot be created: a file stands in its way.
    writeAll(home / "blocker", "x");
    environment["CLAUDE_CONFIG_DIR"] = (home / "blocker" / "claude").string();
    EXPECT_THROW(editor().install(AgentTool::claude, hookTool), HookFileError);
    EXPECT_EQ(readAll(home / "blocker"), "x");

    // A settings "file" that cannot be read is not taken for a missing one.
    environment.erase("CLAUDE_CONFIG_DIR");
    fs::create_directories(settings());
    EXPECT_THROW(editor().install(AgentTool::claude, hookTool), HookFileError);
    EXPECT_THROW(editor().uninstall(AgentTool::claude), HookFileError);
    EXPECT_TRUE(fs::is_directory(settings()));

    // Nor is a plug-in path that cannot be deleted.
    writeAll(home / ".config" / "opencode" / "plugins" / "lumelo.js" / "inside", "x");
    EXPECT_THROW(editor().uninstall(AgentTool::opencode), HookFileError);

    // A folder Lumelo may not write to (root may write anywhere).
    if (::geteuid() != 0) {
        const fs::path locked = home / "locked";
        writeAll(locked / "hooks.json", "{}");
        writeAll(locked / "hooks.json.before-lumelo", "{}");
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        environment["CODEX_HOME"] = locked.string();
        EXPECT_THROW(editor().install(AgentTool::codex, hookTool), HookFileError);
        EXPECT_THROW(editor().uninstall(AgentTool::codex), HookFileError);
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_EQ(readAll(locked / "hooks.json"), "{}");
        EXPECT_EQ(namesIn(locked),
                  (std::vector<std::string>{"hooks.json", "hooks.json.before-lumelo"}));
    }
}

TEST_F(HookFileEditorTest, MissingFilesMakeDisconnectANoOp) {
    for (AgentTool tool : allAgentTools) {
        editor().uninstall(tool);
    }
    EXPECT_TRUE(namesIn(home).empty());
}

TEST_F(HookFileEditorTest, ALinkedSettingsFileStaysALink) {
    const fs::path dotfiles = home / "dotfiles" / "claude.json";
    const std::string original = "{\"theme\": \"dark\"}";
    writeAll(dotfiles, original);
    fs::create_directories(settings().parent_path());
    fs::create_symlink("../dotfiles/claude.json", settings());

    editor().install(AgentTool::claude, hookTool);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settings())));
    EXPECT_TRUE(AgentHookConfig::isConnected(readAll(dotfiles)));
    EXPECT_EQ(readAll(HookFileLocations::backupFile(settings())), original);

    editor().uninstall(AgentTool::claude);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settings())));
    EXPECT_EQ(readAll(dotfiles), original);
}

TEST_F(HookFileEditorTest, OpenCodeGetsAPluginFileOfItsOwn) {
    environment["XDG_CONFIG_HOME"] = (home / "xdg").string();
    const fs::path plugin = home / "xdg" / "opencode" / "plugins" / "lumelo.js";
    EXPECT_FALSE(editor().isConnected(AgentTool::opencode));

    editor().install(AgentTool::opencode, hookTool);
    EXPECT_EQ(readAll(plugin), AgentHookConfig::openCodePlugin(hookTool.string()));
    EXPECT_TRUE(editor().isConnected(AgentTool::opencode));
    EXPECT_EQ(namesIn(plugin.parent_path()), std::vector<std::string>{"lumelo.js"});

    editor().uninstall(AgentTool::opencode);
    EXPECT_FALSE(fs::exists(plugin));
    EXPECT_FALSE(editor().isConnected(AgentTool::opencode));

    // A file that starts with Lumelo's line is Lumelo's, whatever follows.
    writeAll(plugin, "// Written by Lumelo\nold plug-in\n");
    editor().install(AgentTool::opencode, hookTool);
    EXPECT_EQ(readAll(plugin), AgentHookConfig::openCodePlugin(hookTool.string()));
}

// Copilot CLI reads every JSON file in its hooks folder: Lumelo's is one of
// them, replaced when Lumelo moved and never one of the user's.
TEST_F(HookFileEditorTest, CopilotGetsAHooksFileOfItsOwn) {
    const fs::path file = home / ".copilot" / "hooks" / "lumelo.json";
    const fs::path theirs = file.parent_path() / "mine.json";
    writeAll(theirs, R"({"version": 1, "hooks": {"agentStop": []}})");
    editor().install(AgentTool::copilot, "/old/lumelo-hook");
    editor().install(AgentTool::copilot, hookTool);
    EXPECT_EQ(readAll(file), AgentHookConfig::copilotHooks(hookTool.string()));
    EXPECT_TRUE(editor().isConnected(AgentTool::copilot));
    editor().uninstall(AgentTool::copilot);
    EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"mine.json"});

    const std::string mine = R"({"version": 1, "hooks": {"sessionEnd": []}})";
    writeAll(file, mine);
    EXPECT_THROW(editor().install(AgentTool::copilot, hookTool), HookFileError);
    EXPECT_THROW(editor().uninstall(AgentTool::copilot), HookFileError);
    EXPECT_EQ(readAll(file), mine);
}

// Connect once overwrote a user's own lumelo.js, disconnect deleted it, and
// through a link connect wrote into the link's target.
TEST_F(HookFileEditorTest, APluginFileThatIsNotLumelosIsLeftAlone) {
    const fs::path plugin = home / ".config" / "opencode" / "plugins" / "lumelo.js";
    const fs::path target = home / "mine.js";
    const std::string mine = "// my own plug-in\nexport const Mine = 1;\n";
    writeAll(target, mine);
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link" : "a file");
        fs::remove(plugin);
        if (linked) {
            fs::create_symlink(target, plugin);
        } else {
            writeAll(plugin, mine);
        }
        const std::string expected =
            plugin.string() + (linked ? " is a link Lumelo didn't make, so Lumelo left it alone. "
                                        "Remove it, then try again."
                                      : " isn't Lumelo's plug-in, so Lumelo left it alone. Rename "
                                        "or remove it, then try again.");
        for (bool connect : {true, false}) {
            try {
                connect ? editor().install(AgentTool::opencode, hookTool)
                        : editor().uninstall(AgentTool::opencode);
                ADD_FAILURE() << "succeeded";
            } catch (const HookFileError& error) {
                EXPECT_EQ(error.what(), expected);
            }
            EXPECT_EQ(readAll(plugin), mine);
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(plugin)), linked);
        }
        EXPECT_EQ(readAll(target), mine);
    }
    // Even a link to Lumelo's own text is not followed.
    writeAll(target, AgentHookConfig::openCodePlugin(hookTool.string()));
    EXPECT_THROW(editor().uninstall(AgentTool::opencode), HookFileError);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(plugin)));
}

// `lumelo agents connect` run as root with the user's HOME (sudo -E) once
// left the user's settings and the backup owned by root, mode 0600.
TEST_F(HookFileEditorTest, ConnectAsRootKeepsTheUsersOwnership) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file away";
    }
    writeAll(settings(), R"({"theme": "dark"})");
    ASSERT_EQ(::chown(settings().c_str(), 12345, 12346), 0);
    fs::permissions(settings(), fs::perms(0644));

    editor().install(AgentTool::claude, hookTool);
    for (const fs::path& file : {settings(), HookFileLocations::backupFile(settings())}) {
        SCOPED_TRACE(file);
        const auto ownership = fileOwnership(file);
        ASSERT_TRUE(ownership);
        EXPECT_EQ(ownership->owner, 12345u);
        EXPECT_EQ(ownership->group, 12346u);
        EXPECT_EQ(ownership->mode, fs::perms(0644));
    }
    EXPECT_TRUE(editor().isConnected(AgentTool::claude));
}

// Run as root, connect once left root's new folders and files in the user's
// home (OpenCode's plugins/, a new settings.json or hooks.json).
TEST_F(HookFileEditorTest, ConnectAsRootGivesNewFilesAndFoldersToTheHomesOwner) {
    std::string whyNot;
    const auto other = testing::otherUser(&whyNot);
    if (!other) {
        GTEST_SKIP() << whyNot;
    }
    ASSERT_EQ(::chown(home.c_str(), other->uid, other->gid), 0);
    for (AgentTool tool : allAgentTools) {
        editor().install(tool, hookTool);
    }
    const fs::path made[] = {home / ".claude",
                             settings(),
                             home / ".codex",
                             home / ".codex" / "hooks.json",
                             home / ".config",
                             home / ".config" / "opencode",
                             home / ".config" / "opencode" / "plugins",
                             home / ".config" / "opencode" / "plugins" / "lumelo.js"};
    for (const fs::path& path : made) {
        SCOPED_TRACE(path);
        const auto ownership = fileOwnership(path);
        ASSERT_TRUE(ownership);
        EXPECT_EQ(ownership->owner, other->uid);
        EXPECT_EQ(ownership->group, other->gid);
    }
}

// Disconnect once rewrote a file it had nothing to remove from, without a
// backup; a later connect then backed up the rewritten bytes.
TEST_F(HookFileEditorTest, NothingToRemoveLeavesTheFileUntouched) {
    const std::string original = "{\"b\": 1E2, \"a\": \"\\u00e9\\/\", \"n\": -0}";
    writeAll(settings(), original);
    const auto before = fileVersion(settings());
    editor().uninstall(AgentTool::claude);
    EXPECT_EQ(readAll(settings()), original);
    EXPECT_EQ(fileVersion(settings()), before);
    EXPECT_EQ(namesIn(settings().parent_path()), std::vector<std::string>{"settings.json"});

    editor().install(AgentTool::claude, hookTool);
    EXPECT_EQ(readAll(HookFileLocations::backupFile(settings())), original);
}

// The agent saves its settings every few milliseconds: a save that lands
// between Lumelo's read and Lumelo's replace must not be lost.
TEST_F(HookFileEditorTest, ASaveByTheAgentMeanwhileIsKept) {
    writeAll(settings(), R"({"saves": 0})");
    writeAll(HookFileLocations::backupFile(settings()), "{}");
    int saves = 0;
    int savesWanted = 1;
    // The agent saves while Lumelo writes its temporary file.
    WriteStep agentSaves = [&](int fd, const void* data, std::size_t size) {
        if (saves < savesWanted) {
            ++saves;
            const std::string saved = "{\"saves\": " + std::to_string(saves) + "}";
            writeFileAtomically(settings(), saved);
        }
        return ::write(fd, data, size);
    };
    editor(agentSaves).install(AgentTool::claude, hookTool);
    const std::string connected = readAll(settings());
    EXPECT_NE(connected.find("\"saves\": 1"), std::string::npos) << connected;
    EXPECT_TRUE(editor().isConnected(AgentTool::claude));

    // An agent that never stops saving: Lumelo gives up, and says so.
    writeAll(settings(), R"({"saves": 0})");
    saves = 0;
    savesWanted = 1000;
    EXPECT_THROW(editor(agentSaves).install(AgentTool::claude, hookTool), HookFileError);
    EXPECT_EQ(readAll(settings()), "{\"saves\": " + std::to_string(saves) + "}");
    EXPECT_LE(saves, 5);
}

TEST_F(HookFileEditorTest, ReadsCodexsTrustWithoutWritingIt) {
    // Codex names hooks.json under its folder with the links resolved.
    fs::create_directories(home / "real codex");
    fs::create_directory_symlink(home / "real codex", home / "linked");
    environment["CODEX_HOME"] = (home / "linked").string();
    const fs::path config = home / "real codex" / "config.toml";
    const CodexHookTrust::Sha256Hex fakeHash = [](std::string_view form) {
        return std::to_string(std::hash<std::string_view>()(form));
    };
    EXPECT_FALSE(editor().awaitsTrust(AgentTool::codex, fakeHash));

    editor().install(AgentTool::codex, hookTool);
    EXPECT_TRUE(editor().awaitsTrust(AgentTool::codex, fakeHash));

    // Trust as Codex records it, for every entry of Lumelo's.
    const auto positions = CodexHookTrust::lumeloPositions(
        readAll(editor().locations().hookFile(AgentTool::codex)),
        (fs::canonical(home / "real codex") / "hooks.json").string());
    std::string toml = "model = \"m\"\n";
    for (const auto& position : positions) {
        toml += "[hooks.state.\"" + position.key +
                "\"]\ntrusted_hash = \"sha256:" + fakeHash(position.identity) + "\"\n";
    }
    writeAll(config, toml);
    EXPECT_FALSE(editor().awaitsTrust(AgentTool::codex, fakeHash));
    EXPECT_EQ(readAll(config), toml);

    // The user adds a Stop hook after Lumelo's. Connecting again keeps both
    // in place, so Lumelo keeps its trust; disconnecting would move theirs.
    auto hooks = nlohmann::json::parse(readAll(editor().locations().hookFile(AgentTool::codex)));
    const auto mine =
        nlohmann::json::parse(R"({"hooks": [{"type": "command", "command": "mine"}]})");
    hooks["hooks"]["Stop"].push_back(mine);
    writeAll(editor().locations().hookFile(AgentTool::codex), hooks.dump());
    EXPECT_FALSE(editor().disconnectMovesOthers(AgentTool::claude));
    editor().install(AgentTool::codex, hookTool);
    EXPECT_FALSE(editor().awaitsTrust(AgentTool::codex, fakeHash));
    EXPECT_EQ(nlohmann::json::parse(
                  readAll(editor().locations().hookFile(AgentTool::codex)))["hooks"]["Stop"][1],
              mine);
    EXPECT_TRUE(editor().disconnectMovesOthers(AgentTool::codex));

    // A new place of Lumelo's is a new hook to Codex.
    editor().install(AgentTool::codex, "/elsewhere/lumelo-hook");
    EXPECT_TRUE(editor().awaitsTrust(AgentTool::codex, fakeHash));
    EXPECT_FALSE(editor().disconnectMovesOthers(AgentTool::opencode));
    EXPECT_FALSE(editor().awaitsTrust(AgentTool::claude, fakeHash));

    // A config.toml too large to read tells nothing either way.
    writeAll(config, "# " + std::string(CodexHookTrust::maxConfigBytes, 'x') + "\n");
    EXPECT_FALSE(editor().awaitsTrust(AgentTool::codex, fakeHash));
}

}  // namespace
}  // namespace lumelo

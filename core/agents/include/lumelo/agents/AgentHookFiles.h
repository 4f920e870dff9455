#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lumelo/agents/AgentTool.h"
#include "lumelo/agents/CodexHookTrust.h"
#include "lumelo/storage/AtomicFile.h"

namespace lumelo {

// Reads one environment variable; empty when it is unset. The application
// passes its process environment, tests a map of their own.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The running process's own environment, read at each lookup.
EnvironmentLookup processEnvironment();

// The agents' hook files on disk: where they are, whether they carry Lumelo's
// hooks, and connecting or disconnecting one tool.
//
//   claude    $CLAUDE_CONFIG_DIR or ~/.claude, settings.json
//   codex     $CODEX_HOME or ~/.codex, hooks.json
//   opencode  ${XDG_CONFIG_HOME or ~/.config}/opencode, plugins/lumelo.js
//
// An empty variable counts as unset; the home folder is $HOME. Paths are
// worked out afresh on every call. Every failure is thrown as an exception
// whose what() is the text the user sees; a failed operation leaves the
// settings file byte for byte as it was. Synchronous file I/O: call it from
// one thread.
class AgentHookFiles {
  public:
    explicit AgentHookFiles(EnvironmentLookup environment, WriteStep write = systemWrite);

    std::filesystem::path configDirectory(AgentTool tool) const;
    std::filesystem::path hookFile(AgentTool tool) const;

    // The one-time copy of a settings file as it was before Lumelo first
    // changed it: the same path with ".before-lumelo" appended.
    static std::filesystem::path backupFile(const std::filesystem::path& settingsFile);

    // Whether the tool's hook file currently carries Lumelo's hooks. A file
    // that is missing, unreadable or unparsable is not connected.
    bool isConnected(AgentTool tool) const noexcept;

    // Adds Lumelo's hooks, running the hook tool at hookToolPath (absolute).
    // Creates the folder as needed and, for a JSON settings file that exists
    // and has no backup yet, writes the backup first; an existing backup is
    // never touched. OpenCode's plug-in file is always rewritten.
    void install(AgentTool tool, const std::filesystem::path& hookToolPath) const;

    // Removes what install added: Lumelo's entries from a settings file, or
    // the whole OpenCode plug-in file. A missing file is not an error.
    void uninstall(AgentTool tool) const;

    // Codex only: whether Lumelo's hooks are in hooks.json but Codex's
    // config.toml, read and never written, does not trust them as they are
    // now, so Codex runs none of them. False for the other tools, when not
    // connected or unreadable; an unreadable config.toml trusts nothing.
    bool awaitsTrust(AgentTool tool, const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept;

    // Whether uninstall would move one of the user's own hooks to another
    // position; Codex then asks them to review it again. Never throws.
    bool disconnectMovesOthers(AgentTool tool) const noexcept;

  private:
    std::string variable(std::string_view name) const;
    std::filesystem::path home() const;

    EnvironmentLookup environment_;
    WriteStep write_;
};

}  // namespace lumelo

#pragma once

#include <filesystem>

#include "lumelo/agents/AgentTool.h"
#include "lumelo/agents/CodexHookTrust.h"
#include "lumelo/agents/HookFileLocations.h"
#include "lumelo/storage/AtomicFile.h"

namespace lumelo {

// Lumelo's hooks in the agents' files on disk: whether a tool's file carries
// them, and adding or removing them. It reads the file found through
// HookFileLocations, edits its bytes with AgentHookConfig and replaces it
// atomically.
//
// Every failure is thrown as an exception whose what() is the text the user
// sees; a failed operation leaves the settings file byte for byte as it was.
// Synchronous file I/O: call it from one thread.
class HookFileEditor {
  public:
    explicit HookFileEditor(HookFileLocations locations, WriteStep write = systemWrite);

    const HookFileLocations& locations() const { return locations_; }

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
    // now, so Codex runs none of them. False for the other tools and when not
    // connected or unreadable; an unreadable config.toml trusts nothing.
    bool awaitsTrust(AgentTool tool, const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept;

    // Whether uninstall would move one of the user's own hooks to another
    // position; Codex then asks them to review it again. Never throws.
    bool disconnectMovesOthers(AgentTool tool) const noexcept;

  private:
    HookFileLocations locations_;
    WriteStep write_;
};

}  // namespace lumelo

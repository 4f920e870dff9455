#pragma once

#include <filesystem>

#include "lumelo/agents/AgentTool.h"

namespace lumelo {

// The coding agents' own configuration files, as far as Lumelo's hooks go:
// where they are, whether they carry the hooks, adding and removing them.
// Main thread only; every call reads or writes the files afresh.
class HookFileStore {
  public:
    virtual ~HookFileStore() = default;

    // The folder the tool keeps its configuration in, and Lumelo's hook file there.
    virtual std::filesystem::path configDirectory(AgentTool tool) const = 0;
    virtual std::filesystem::path hookFile(AgentTool tool) const = 0;

    // Whether the hook file carries Lumelo's hooks; a file that cannot be read
    // or parsed is not connected.
    virtual bool isConnected(AgentTool tool) const = 0;

    // Adds (install) or removes (uninstall) Lumelo's hooks. Throws an
    // exception whose what() is the description shown to the user.
    virtual void install(AgentTool tool, const std::filesystem::path& hookToolPath) = 0;
    virtual void uninstall(AgentTool tool) = 0;

    // Whether the tool has Lumelo's hooks but runs none of them until the user
    // trusts them there (Codex). Reads the tool's own settings, never writes them.
    virtual bool awaitsTrust(AgentTool tool) const = 0;
    // Whether uninstall would move hooks of the user's own to other positions,
    // which Codex then asks the user to review again.
    virtual bool disconnectMovesOthers(AgentTool tool) const = 0;
};

}  // namespace lumelo

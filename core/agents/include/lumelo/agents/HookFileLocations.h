#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lumelo/agents/AgentTool.h"

namespace lumelo {

// Reads one environment variable; empty when it is unset. The application
// passes its process environment, tests a map of their own.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The running process's own environment, read at each lookup.
EnvironmentLookup processEnvironment();

// Where each agent keeps its configuration and Lumelo's hook file there, as
// its catalog row says: the folder its variable names, else its default
// folder under the home or configuration folder, for example
//
//   claude    $CLAUDE_CONFIG_DIR or ~/.claude, settings.json
//   opencode  ${XDG_CONFIG_HOME or ~/.config}/opencode, plugins/lumelo.js
//
// An empty variable counts as unset; the home folder is $HOME. Paths are
// worked out afresh on every call; without a home folder they throw an
// exception whose what() is the text the user sees.
class HookFileLocations {
  public:
    explicit HookFileLocations(EnvironmentLookup environment);

    std::filesystem::path configDirectory(AgentTool tool) const;
    std::filesystem::path hookFile(AgentTool tool) const;

    // The one-time copy of a settings file as it was before Lumelo first
    // changed it: the same path with ".before-lumelo" appended.
    static std::filesystem::path backupFile(const std::filesystem::path& settingsFile);

  private:
    std::string variable(std::string_view name) const;
    std::filesystem::path home() const;

    EnvironmentLookup environment_;
};

}  // namespace lumelo

/*
 * Works out where each agent's settings and hook file live, from an environment lookup that reads
 * the process environment by default. configDirectory prefers the agent's own folder variable,
 * with an optional subfolder. Otherwise it uses home or XDG_CONFIG_HOME, falling back to
 * ~/.config, plus the agent's default folder. hookFile adds the profile's file name to that
 * folder, and backupFile adds a suffix to a file's name.
 */
#include "lumelo/agents/HookFileLocations.h"

#include <cstdlib>
#include <stdexcept>

namespace lumelo {

namespace fs = std::filesystem;

// Calls getenv each time the lookup runs, so later changes to the environment are seen. The name
// is copied first because a string_view need not end in a NUL.
EnvironmentLookup processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return value;
    };
}

HookFileLocations::HookFileLocations(EnvironmentLookup environment)
    : environment_(std::move(environment)) {}

// An unset variable reads as empty, so callers treat unset and empty alike.
std::string HookFileLocations::variable(std::string_view name) const {
    return environment_(name).value_or("");
}

fs::path HookFileLocations::home() const {
    std::string home = variable("HOME");
    if (home.empty()) {
        // Without it every default location would silently become relative
        // to whatever the working folder happens to be.
        throw std::runtime_error(
            "Lumelo can't find your home folder (HOME is unset and your account names none), so "
            "it can't reach the agents' settings. Set HOME, then start Lumelo again.");
    }
    return home;
}

fs::path HookFileLocations::configDirectory(AgentTool tool) const {
    const AgentProfile& agent = agentProfile(tool);
    if (!agent.folderVariable.empty()) {
        // An empty value falls through to the default locations.
        if (std::string dir = variable(agent.folderVariable); !dir.empty()) {
            return agent.folderInVariable.empty() ? fs::path(dir)
                                                  : fs::path(dir) / agent.folderInVariable;
        }
    }
    switch (agent.folderBase) {
        case FolderBase::home:
            return home() / agent.defaultFolder;
        case FolderBase::xdgConfigHome:
            if (std::string dir = variable("XDG_CONFIG_HOME"); !dir.empty()) {
                return fs::path(dir) / agent.defaultFolder;
            }
            return home() / ".config" / agent.defaultFolder;
    }
    // Reached only if folderBase holds a value other than the two handled cases.
    throw std::logic_error("unknown folder base");
}

fs::path HookFileLocations::hookFile(AgentTool tool) const {
    return configDirectory(tool) / agentProfile(tool).hookFile;
}

// += appends to the file name itself rather than adding a path part, so "hooks.json" becomes
// "hooks.json.before-lumelo".
fs::path HookFileLocations::backupFile(const fs::path& settingsFile) {
    fs::path backup = settingsFile;
    backup += ".before-lumelo";
    return backup;
}

}  // namespace lumelo

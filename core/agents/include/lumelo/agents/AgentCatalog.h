#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "lumelo/agents/AgentCapabilities.h"
#include "lumelo/contract/AgentWire.h"

// Every fact Lumelo knows about each coding agent: one AgentProfile per agent,
// a row of agentCatalog. Everything else reads it: the tool list and its
// names, where the hook file is, what is written there, the command line, the
// views, the monitor, the folder variables that tests clear
// (cmake/Testing.cmake reads the `.folderVariable` lines of this file) and,
// through the agent wire (lumelo/contract/AgentWire.h), lumelo-hook.
namespace lumelo {

// The coding agents whose hooks Lumelo can install, in catalog order.
enum class AgentTool { claude, codex, opencode };

// What an agent's folder lies in when its own variable does not name it.
enum class FolderBase {
    home,           // $HOME
    xdgConfigHome,  // $XDG_CONFIG_HOME, or ~/.config when that is unset or empty
};

// What the hook file is.
enum class HookFileShape {
    // A JSON object whose "hooks" maps event names to groups of command
    // entries (AgentHookConfig); the agent runs the hook tool with the event.
    jsonHooks,
    // A file that is Lumelo's alone, written whole (the profile's PluginFile).
    pluginFile,
};

struct AgentProfile {
    AgentTool tool;
    // Its word on the wire and on the command line, and what its events say.
    const agent_wire::AgentSource* wire;
    std::string_view displayName;
    // The environment variable that names the agent's folder, "" when it has
    // none; a variable set to nothing counts as unset.
    std::string_view folderVariable;
    FolderBase folderBase;
    std::string_view defaultFolder;  // under folderBase
    std::string_view hookFile;       // under the folder
    HookFileShape shape;
    // jsonHooks: the events Lumelo's entries are added under, in this order.
    std::span<const std::string_view> hookedEvents;
    // Capabilities beyond the data; none where the agent has no such thing.
    const PluginFile* plugin;
    const HookTrust* trust;
    const SessionTranscript* transcript;
};

// Claude Code shows its permission prompt with PermissionRequest (its
// Notification follows seconds later) and ends a turn that an API error broke
// with StopFailure instead of Stop.
inline constexpr std::array<std::string_view, 8> claudeEvents{
    "UserPromptSubmit", "PreToolUse", "PostToolUse", "PermissionRequest",
    "Notification",     "Stop",       "StopFailure", "SessionEnd"};
// Codex reports Esc during a turn, and a refused approval, as Interrupt.
inline constexpr std::array<std::string_view, 7> codexEvents{
    "UserPromptSubmit", "PreToolUse", "PostToolUse", "PermissionRequest", "Stop",
    "Interrupt",        "SessionEnd"};

// In the order the views list them.
inline constexpr std::array<AgentProfile, 3> agentCatalog{{
    {
        .tool = AgentTool::claude,
        .wire = &agent_wire::claude,
        .displayName = "Claude Code",
        .folderVariable = "CLAUDE_CONFIG_DIR",
        .folderBase = FolderBase::home,
        .defaultFolder = ".claude",
        .hookFile = "settings.json",
        .shape = HookFileShape::jsonHooks,
        .hookedEvents = claudeEvents,
        .plugin = nullptr,
        .trust = nullptr,
        .transcript = &claudeTranscript,
    },
    {
        .tool = AgentTool::codex,
        .wire = &agent_wire::codex,
        .displayName = "Codex",
        .folderVariable = "CODEX_HOME",
        .folderBase = FolderBase::home,
        .defaultFolder = ".codex",
        .hookFile = "hooks.json",
        .shape = HookFileShape::jsonHooks,
        .hookedEvents = codexEvents,
        .plugin = nullptr,
        .trust = &codexConfigTrust,
        .transcript = nullptr,
    },
    {
        .tool = AgentTool::opencode,
        .wire = &agent_wire::opencode,
        .displayName = "OpenCode",
        .folderVariable = "",
        .folderBase = FolderBase::xdgConfigHome,
        .defaultFolder = "opencode",
        .hookFile = "plugins/lumelo.js",
        .shape = HookFileShape::pluginFile,
        .hookedEvents = {},
        .plugin = &openCodePluginFile,
        .trust = nullptr,
        .transcript = nullptr,
    },
}};

// The profile of `tool`.
constexpr const AgentProfile& agentProfile(AgentTool tool) {
    return agentCatalog[static_cast<std::size_t>(tool)];
}

namespace agent_catalog_checks {

// Rows in AgentTool order, one for every agent of the wire and no other.
constexpr bool matchesWire() {
    if (agentCatalog.size() != agent_wire::agentSources.size()) {
        return false;
    }
    for (std::size_t i = 0; i < agentCatalog.size(); ++i) {
        if (static_cast<std::size_t>(agentCatalog[i].tool) != i ||
            agentCatalog[i].wire != agent_wire::agentSources[i]) {
            return false;
        }
    }
    return true;
}

// A hook file holds what its shape needs, and every hooked event says
// something to lumelo-hook: an event it ignores would run the tool for nothing.
// (Whether a plug-in row names its plug-in is checked by agents_tests: a
// comparison of an address with null is no constant expression once the
// undefined-behaviour sanitizer keeps null checks.)
constexpr bool hooksAreComplete() {
    for (const AgentProfile& row : agentCatalog) {
        const bool isPlugin = row.shape == HookFileShape::pluginFile;
        if (isPlugin != row.hookedEvents.empty()) {
            return false;
        }
        if (!isPlugin && row.wire->input != agent_wire::EventInput::standardInput) {
            return false;
        }
        for (std::string_view event : row.hookedEvents) {
            if (!agent_wire::reportForEvent(*row.wire, event)) {
                return false;
            }
        }
    }
    return true;
}

static_assert(matchesWire(), "agentCatalog must follow AgentTool and agent_wire::agentSources");
static_assert(hooksAreComplete(), "an agent row's hook file is incomplete");

}  // namespace agent_catalog_checks

}  // namespace lumelo

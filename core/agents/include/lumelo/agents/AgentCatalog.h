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
enum class AgentTool { claude, codex, opencode, gemini, qwen, copilot, droid, kilo, cursor };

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
    // As jsonHooks, but the events' arrays hold the command entries
    // themselves, without groups, and a new file starts with "version": 1.
    flatJsonHooks,
};

struct AgentProfile {
    AgentTool tool;
    // Its word on the wire and on the command line, and what its events say.
    const agent_wire::AgentSource* wire;
    std::string_view displayName;
    // The environment variable that names the agent's folder, "" when it has
    // none; a variable set to nothing counts as unset.
    std::string_view folderVariable;
    // The agent's folder under the folder its variable names, "" when the
    // variable names the agent's folder itself (it names a home folder).
    std::string_view folderInVariable;
    FolderBase folderBase;
    std::string_view defaultFolder;  // under folderBase
    std::string_view hookFile;       // under the folder
    // The program that runs the agent, as found on PATH.
    std::string_view program;
    HookFileShape shape;
    // The events Lumelo's entries are added under, in this order (a JSON
    // hook file), or that its plug-in file hooks by name (none for a plug-in
    // that decides the states itself). Only names that every version of the
    // agent with hooks accepts: some refuse a whole file for one unknown name.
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

// Gemini CLI's turn runs from BeforeAgent to AfterAgent; a Notification is
// its permission prompt.
inline constexpr std::array<std::string_view, 6> geminiEvents{
    "BeforeAgent", "BeforeTool", "AfterTool", "Notification", "AfterAgent", "SessionEnd"};
// Qwen Code ends a turn an API error broke with StopFailure.
inline constexpr std::array<std::string_view, 7> qwenEvents{
    "UserPromptSubmit", "PreToolUse", "PostToolUse", "Notification", "Stop",
    "StopFailure",      "SessionEnd"};
inline constexpr std::array<std::string_view, 6> droidEvents{
    "UserPromptSubmit", "PreToolUse", "PostToolUse", "Notification", "Stop", "SessionEnd"};
// Copilot CLI's hooks file names each event; permissionRequest is left out
// (it runs before every tool call, asked or not).
inline constexpr std::array<std::string_view, 7> copilotEvents{
    "userPromptSubmitted", "preToolUse",    "postToolUse", "notification",
    "agentStop",           "errorOccurred", "sessionEnd"};
// Cursor ignores a whole hooks file that names one event it does not know:
// these are the events of its first version with hooks.
inline constexpr std::array<std::string_view, 5> cursorEvents{
    "beforeSubmitPrompt", "beforeShellExecution", "beforeMCPExecution", "afterFileEdit", "stop"};

// In the order the views list them.
inline constexpr std::array<AgentProfile, 9> agentCatalog{{
    {
        .tool = AgentTool::claude,
        .wire = &agent_wire::claude,
        .displayName = "Claude Code",
        .folderVariable = "CLAUDE_CONFIG_DIR",
        .folderInVariable = "",
        .folderBase = FolderBase::home,
        .defaultFolder = ".claude",
        .hookFile = "settings.json",
        .program = "claude",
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
        .folderInVariable = "",
        .folderBase = FolderBase::home,
        .defaultFolder = ".codex",
        .hookFile = "hooks.json",
        .program = "codex",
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
        .folderInVariable = "",
        .folderBase = FolderBase::xdgConfigHome,
        .defaultFolder = "opencode",
        .hookFile = "plugins/lumelo.js",
        .program = "opencode",
        .shape = HookFileShape::pluginFile,
        .hookedEvents = {},
        .plugin = &openCodePluginFile,
        .trust = nullptr,
        .transcript = nullptr,
    },
    {
        .tool = AgentTool::gemini,
        .wire = &agent_wire::gemini,
        .displayName = "Gemini CLI",
        .folderVariable = "GEMINI_CLI_HOME",
        .folderInVariable = ".gemini",
        .folderBase = FolderBase::home,
        .defaultFolder = ".gemini",
        .hookFile = "settings.json",
        .program = "gemini",
        .shape = HookFileShape::jsonHooks,
        .hookedEvents = geminiEvents,
        .plugin = nullptr,
        .trust = nullptr,
        .transcript = nullptr,
    },
    {
        .tool = AgentTool::qwen,
        .wire = &agent_wire::qwen,
        .displayName = "Qwen Code",
        .folderVariable = "QWEN_HOME",
        .folderInVariable = "",
        .folderBase = FolderBase::home,
        .defaultFolder = ".qwen",
        .hookFile = "settings.json",
        .program = "qwen",
        .shape = HookFileShape::jsonHooks,
        .hookedEvents = qwenEvents,
        .plugin = nullptr,
        .trust = nullptr,
        .transcript = nullptr,
    },
    {
        .tool = AgentTool::copilot,
        .wire = &agent_wire::copilot,
        .displayName = "Copilot CLI",
        .folderVariable = "COPILOT_HOME",
        .folderInVariable = "",
        .folderBase = FolderBase::home,
        .defaultFolder = ".copilot",
        .hookFile = "hooks/lumelo.json",
        .program = "copilot",
        .shape = HookFileShape::pluginFile,
        .hookedEvents = copilotEvents,
        .plugin = &copilotHooksFile,
        .trust = nullptr,
        .transcript = nullptr,
    },
    {
        .tool = AgentTool::droid,
        .wire = &agent_wire::droid,
        .displayName = "Factory Droid",
        .folderVariable = "",
        .folderInVariable = "",
        .folderBase = FolderBase::home,
        .defaultFolder = ".factory",
        .hookFile = "hooks.json",
        .program = "droid",
        .shape = HookFileShape::jsonHooks,
        .hookedEvents = droidEvents,
        .plugin = nullptr,
        .trust = nullptr,
        .transcript = nullptr,
    },
    {
        .tool = AgentTool::kilo,
        .wire = &agent_wire::kilo,
        .displayName = "Kilo Code CLI",
        .folderVariable = "",
        .folderInVariable = "",
        .folderBase = FolderBase::xdgConfigHome,
        .defaultFolder = "kilo",
        .hookFile = "plugins/lumelo.js",
        .program = "kilo",
        .shape = HookFileShape::pluginFile,
        .hookedEvents = {},
        .plugin = &kiloPluginFile,
        .trust = nullptr,
        .transcript = nullptr,
    },
    {
        .tool = AgentTool::cursor,
        .wire = &agent_wire::cursor,
        .displayName = "Cursor CLI",
        .folderVariable = "",
        .folderInVariable = "",
        .folderBase = FolderBase::home,
        .defaultFolder = ".cursor",
        .hookFile = "hooks.json",
        .program = "cursor-agent",
        .shape = HookFileShape::flatJsonHooks,
        .hookedEvents = cursorEvents,
        .plugin = nullptr,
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
// A plug-in that decides the states itself names no event.
// (Whether a plug-in row names its plug-in is checked by agents_tests: a
// comparison of an address with null is no constant expression once the
// undefined-behaviour sanitizer keeps null checks.)
constexpr bool hooksAreComplete() {
    for (const AgentProfile& row : agentCatalog) {
        const bool isPlugin = row.shape == HookFileShape::pluginFile;
        const bool statesInPlugin = row.wire->input == agent_wire::EventInput::arguments;
        if (statesInPlugin != row.hookedEvents.empty() || (statesInPlugin && !isPlugin)) {
            return false;
        }
        if (!isPlugin && row.wire->input != agent_wire::EventInput::standardInput) {
            return false;
        }
        for (std::string_view event : row.hookedEvents) {
            if (!agent_wire::namesEvent(*row.wire, event)) {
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

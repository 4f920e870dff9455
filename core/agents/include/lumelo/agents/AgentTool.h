#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "lumelo/agents/AgentCatalog.h"

namespace lumelo {

// Every tool, in the order the views list them.
inline constexpr auto allAgentTools = [] {
    std::array<AgentTool, agentCatalog.size()> tools{};
    for (std::size_t i = 0; i < tools.size(); ++i) {
        tools[i] = agentCatalog[i].tool;
    }
    return tools;
}();

// The raw value: "claude", "codex" or "opencode". It is also the source word
// the tool's hooks pass to the hook tool.
constexpr std::string_view toString(AgentTool tool) {
    return agentProfile(tool).wire->word;
}

// Exact, case-sensitive; empty for any other text.
std::optional<AgentTool> agentToolFromString(std::string_view text);

// The name the views show: "Claude Code", "Codex" or "OpenCode".
constexpr std::string_view displayName(AgentTool tool) {
    return agentProfile(tool).displayName;
}

}  // namespace lumelo

#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lumelo {

// The coding agents whose hooks Lumelo can install. The raw value is also the
// source word their hooks pass to the hook tool.
enum class AgentTool { claude, codex, opencode };

// Every tool, in the order the views list them.
inline constexpr std::array<AgentTool, 3> allAgentTools{AgentTool::claude, AgentTool::codex,
                                                        AgentTool::opencode};

// The raw value: "claude", "codex" or "opencode".
std::string_view toString(AgentTool tool);

// Exact, case-sensitive; empty for any other text.
std::optional<AgentTool> agentToolFromString(std::string_view text);

// The name the views show: "Claude Code", "Codex" or "OpenCode".
std::string_view displayName(AgentTool tool);

}  // namespace lumelo

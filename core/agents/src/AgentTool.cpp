#include "lumelo/agents/AgentTool.h"

#include "lumelo/storage/StoredText.h"

namespace lumelo {

std::string_view toString(AgentTool tool) {
    switch (tool) {
        case AgentTool::claude:
            return "claude";
        case AgentTool::codex:
            return "codex";
        case AgentTool::opencode:
            return "opencode";
    }
    return "claude";
}

std::optional<AgentTool> agentToolFromString(std::string_view text) {
    return caseFromString(allAgentTools, text);
}

std::string_view displayName(AgentTool tool) {
    switch (tool) {
        case AgentTool::claude:
            return "Claude Code";
        case AgentTool::codex:
            return "Codex";
        case AgentTool::opencode:
            return "OpenCode";
    }
    return "Claude Code";
}

}  // namespace lumelo

/*
 * Parses an agent tool name by matching it against allAgentTools.
 */
#include "lumelo/agents/AgentTool.h"

#include "lumelo/storage/StoredText.h"

namespace lumelo {

std::optional<AgentTool> agentToolFromString(std::string_view text) {
    return caseFromString(allAgentTools, text);
}

}  // namespace lumelo

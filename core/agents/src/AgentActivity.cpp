/*
 * Turns an AgentActivity into its stored word and back; the reverse lookup hands caseFromString
 * the list of all three cases.
 */
#include "lumelo/agents/AgentActivity.h"

#include <array>

#include "lumelo/storage/StoredText.h"

namespace lumelo {

std::string_view toString(AgentActivity activity) {
    switch (activity) {
        case AgentActivity::idle:
            return "idle";
        case AgentActivity::working:
            return "working";
        case AgentActivity::needsYou:
            return "needsYou";
    }
    // Reached only for a value outside the three named cases, which then reads as idle.
    return "idle";
}

std::optional<AgentActivity> agentActivityFromString(std::string_view text) {
    constexpr std::array all{AgentActivity::idle, AgentActivity::working, AgentActivity::needsYou};
    return caseFromString(all, text);
}

}  // namespace lumelo

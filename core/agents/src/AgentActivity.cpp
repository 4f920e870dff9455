#include "lumelo/agents/AgentActivity.h"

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
    return "idle";
}

std::optional<AgentActivity> agentActivityFromString(std::string_view text) {
    for (auto activity : {AgentActivity::idle, AgentActivity::working, AgentActivity::needsYou}) {
        if (toString(activity) == text) {
            return activity;
        }
    }
    return std::nullopt;
}

}  // namespace lumelo

#pragma once

#include <optional>
#include <string_view>

namespace lumelo {

// The condensed state of all coding agents, in this order.
enum class AgentActivity { idle, working, needsYou };

// The raw value: "idle", "working" or "needsYou".
std::string_view toString(AgentActivity activity);

// Exact, case-sensitive; empty for any other text.
std::optional<AgentActivity> agentActivityFromString(std::string_view text);

}  // namespace lumelo

#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/agents/AgentTool.h"
#include "lumelo/light/GlowCommand.h"
#include "lumelo/ports/CommandSender.h"
#include "lumelo/ports/HookFileStore.h"

namespace lumelo::command_line {

// What `lumelo ARGS...` asks for.
struct Launch {
    std::optional<std::string> url;  // started for a URL (performed, no window)
};
struct ShowHelp {};
struct Send {
    GlowCommand command;
};
struct ListAgents {};
struct SetAgent {
    AgentTool tool;
    bool connected;
};
struct UsageError {
    std::string message;
};
using Action = std::variant<Launch, ShowHelp, Send, ListAgents, SetAgent, UsageError>;

// Arguments without the program name.
Action parse(const std::vector<std::string>& arguments);

std::string helpText();

// What the actions reach outside this process.
struct Services {
    CommandSender& sender;
    // Makes sure what was sent left the process; bounded.
    std::function<void()> flush;
    HookFileStore& hookFileStore;
    std::function<std::filesystem::path()> hookToolPath;
    // Per-tool activity of the running application; empty when it does not run.
    std::function<std::map<AgentTool, AgentActivity>()> runningActivities;
    // Tells a running application that the hook files changed.
    std::function<void()> announceConnectionsChanged;
    std::filesystem::path home;
    // Commands travel on the session bus; without one an action would start
    // another resident copy of Lumelo instead of reaching the running one.
    bool hasSessionBus = true;
};

// What an action says when there is no session bus to carry it.
inline constexpr const char* noSessionBusMessage =
    "Lumelo can't reach the session bus, so the command wasn't sent. Run it from within your "
    "desktop session (DBUS_SESSION_BUS_ADDRESS must name a running bus).";

// Runs every action but Launch; returns the exit status (0 success, 1 a
// failed connect or disconnect or no session bus for a command, 2 a usage
// error).
int run(const Action& action, std::ostream& out, std::ostream& err, Services& services);

}  // namespace lumelo::command_line

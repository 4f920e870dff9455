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
#include "lumelo/ports/HookFiles.h"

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
    HookFiles& hookFiles;
    std::function<std::filesystem::path()> hookToolPath;
    // Per-tool activity of the running application; empty when it does not run.
    std::function<std::map<AgentTool, AgentActivity>()> runningActivities;
    // Tells a running application that the hook files changed.
    std::function<void()> announceConnectionsChanged;
    std::filesystem::path home;
};

// Runs every action but Launch; returns the exit status (0 success, 1 a
// failed connect or disconnect, 2 a usage error).
int run(const Action& action, std::ostream& out, std::ostream& err, Services& services);

}  // namespace lumelo::command_line

/*
 * Parses lumelo's arguments into an Action and runs the actions that are not launches against
 * injected services. parse decides on the first argument: help, the agents subcommands, a lone URL
 * to launch, a bare command word, effect or brightness, and otherwise a usage error. run prints
 * help, reports usage errors, sends commands and flushes, or builds an AgentConnections over the
 * services' hook files to list or change a tool's hooks. Status lines include the running
 * application's activities when the services provide them.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>

#include "AgentConnections.h"

namespace lumelo::command_line {

namespace {

std::string effectList() {
    std::string list;
    for (auto effect : glow_effect::allCases) {
        // The ", " separator goes before every name but the first.
        list += (list.empty() ? "" : ", ") + std::string(glow_effect::id(effect));
    }
    return list;
}

std::string toolList() {
    std::string list;
    for (auto tool : allAgentTools) {
        list += (list.empty() ? "" : ", ") + std::string(toString(tool));
    }
    return list;
}

bool looksLikeUrl(const std::string& argument) {
    // A "lumelo:" prefix counts even without "//".
    return argument.find("://") != std::string::npos || argument.starts_with("lumelo:");
}

Action parseAgents(const std::vector<std::string>& arguments) {
    // "agents" alone lists every tool.
    if (arguments.size() == 1) {
        return ListAgents{};
    }
    const auto& verb = arguments[1];
    // connect and disconnect need exactly one tool; "agents connect" alone or with two tools is a
    // usage error.
    if ((verb != "connect" && verb != "disconnect") || arguments.size() != 3) {
        return UsageError{"Usage: lumelo agents [connect|disconnect TOOL]"};
    }
    auto tool = agentToolFromString(arguments[2]);
    if (!tool) {
        return UsageError{"Unknown tool " + arguments[2] + ". Tools: " + toolList() + "."};
    }
    return SetAgent{*tool, verb == "connect"};
}

}  // namespace

Action parse(const std::vector<std::string>& arguments) {
    // No arguments start (or show) Lumelo.
    if (arguments.empty()) {
        return Launch{};
    }
    const auto& first = arguments[0];
    const auto count = arguments.size();
    // Help is checked before anything else.
    if (first == "--help" || first == "-h" || first == "help") {
        return ShowHelp{};
    }
    if (first == "agents") {
        return parseAgents(arguments);
    }
    // A URL followed by more arguments falls through to the usage error.
    if (count == 1 && looksLikeUrl(first)) {
        return Launch{first};
    }
    if (count == 1 && (first == "on" || first == "off" || first == "toggle" || first == "open")) {
        return Send{*GlowCommand::fromName(first)};
    }
    if (first == "effect" && count == 2) {
        if (auto effect = glow_effect::fromId(arguments[1])) {
            return Send{GlowCommand::effect(*effect)};
        }
        return UsageError{"Unknown effect " + arguments[1] + ". Effects: " + effectList() + "."};
    }
    if (first == "brightness" && count == 2) {
        const auto& text = arguments[1];
        long long percent = 0;
        // from_chars takes a leading minus but no plus sign or spaces; trailing text is rejected,
        // so "50%" is a usage error.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
        // Numbers too large for long long saturate: a huge negative gives 5, a huge positive 100.
        if (error == std::errc::result_out_of_range) {
            percent = text.starts_with('-') ? 5 : 100;
        } else if (error != std::errc() || end != text.data() + text.size()) {
            return UsageError{"The brightness is a whole number of percent, 5 to 100."};
        }
        // In-range values are clamped: "3" gives 5, "250" gives 100.
        return Send{GlowCommand::brightness(int(std::clamp(percent, 5LL, 100LL)))};
    }
    return UsageError{"Unknown arguments. Run lumelo --help for the list of actions."};
}

std::string helpText() {
    return "Usage: lumelo [lumelo://COMMAND]\n"
           "       lumelo ACTION\n"
           "\n"
           "Without arguments, starts Lumelo (or shows the running one). With a lumelo:// URL,\n"
           "hands it to the running Lumelo, or starts Lumelo in the background to perform it.\n"
           "\n"
           "Actions (each sends one command to Lumelo and returns at once):\n"
           "  on | off                  Turn Logo On or Off\n"
           "  toggle                    Toggle Logo\n"
           "  effect NAME               Set Logo Effect: " +
           effectList() +
           "\n"
           "  brightness PERCENT        Set Logo Brightness (clamped to 5...100)\n"
           "  open                      Open Lumelo's window\n"
           "\n"
           "Coding agents:\n"
           "  agents                    Show each agent's connection\n"
           "  agents connect TOOL       Add Lumelo's hooks to the tool's settings\n"
           "  agents disconnect TOOL    Remove Lumelo's hooks (TOOL: " +
           toolList() + ")\n";
}

// Exit codes: 0 on success, 1 when connecting or disconnecting failed, 2 for usage errors and for
// a Launch.
int run(const Action& action, std::ostream& out, std::ostream& err, Services& services) {
    if (std::holds_alternative<ShowHelp>(action)) {
        out << helpText();
        return 0;
    }
    if (auto* usage = std::get_if<UsageError>(&action)) {
        err << usage->message << "\n";
        return 2;
    }
    if (auto* send = std::get_if<Send>(&action)) {
        // The flush lets queued notifications leave before the process exits.
        services.sender.send(send->command);
        if (services.flush) {
            services.flush();
        }
        return 0;
    }
    // Built fresh for each run, so everything shown is read from the hook files now.
    AgentConnections connections(services.hookFiles, services.hookToolPath);
    auto statusLine = [&](AgentTool tool, const std::map<AgentTool, AgentActivity>& activities) {
        auto found = activities.find(tool);
        // A tool the running app does not report, or every tool when no app runs, shows as idle.
        auto activity = found == activities.end() ? AgentActivity::idle : found->second;
        return std::string(displayName(tool)) + ": " +
               agentStatusLine(connections.isConnected(tool), connections.isInstalled(tool),
                               activity,
                               abbreviatingHome(services.hookFiles.hookFile(tool), services.home),
                               connections.isAwaitingTrust(tool));
    };
    auto activities = [&] {
        return services.runningActivities ? services.runningActivities()
                                          : std::map<AgentTool, AgentActivity>{};
    };
    if (std::holds_alternative<ListAgents>(action)) {
        // The constructor reads nothing, so the sets are empty until this refresh.
        connections.refresh();
        const auto running = activities();
        for (auto tool : allAgentTools) {
            out << statusLine(tool, running) << "\n";
        }
        return 0;
    }
    if (auto* set = std::get_if<SetAgent>(&action)) {
        connections.setConnected(set->tool, set->connected);
        // Announced even after a failure, so a running Lumelo rereads whatever the files now say.
        if (services.announceConnectionsChanged) {
            services.announceConnectionsChanged();
        }
        const auto& errors = connections.errors().get();
        // A failure prints only the error and exits with 1, without a status line.
        if (auto found = errors.find(set->tool); found != errors.end()) {
            err << found->second << "\n";
            return 1;
        }
        out << statusLine(set->tool, activities()) << "\n";
        if (connections.isAwaitingTrust(set->tool)) {
            out << trustHint << "\n";
        }
        const auto& notices = connections.notices().get();
        if (auto found = notices.find(set->tool); found != notices.end()) {
            out << found->second << "\n";
        }
        return 0;
    }
    return 2;  // Launch is not an action of this function
}

}  // namespace lumelo::command_line

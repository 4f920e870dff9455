#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "AgentConnections.h"
#include "lumelo/ports/ReloadRequests.h"

namespace lumelo::command_line {

namespace {

// The stored texts of `cases`, joined by ", ".
template <class Cases>
std::string listOf(const Cases& cases) {
    std::string list;
    for (auto item : cases) {
        list += (list.empty() ? "" : ", ") + std::string(toString(item));
    }
    return list;
}

std::string effectList() {
    return listOf(glow_effect::allCases);
}

std::string toolList() {
    return listOf(allAgentTools);
}

std::string tabList() {
    return listOf(settings_tab::allCases);
}

bool looksLikeUrl(const std::string& argument) {
    std::string scheme = argument.substr(0, argument.find(':') + 1);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return argument.find("://") != std::string::npos || scheme == "lumelo:";
}

Action parseAgents(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1) {
        return ListAgents{};
    }
    const auto& verb = arguments[1];
    if ((verb != "connect" && verb != "disconnect") || arguments.size() != 3) {
        return UsageError{"Usage: lumelo agents [connect TOOL | disconnect TOOL|--all]"};
    }
    if (verb == "disconnect" && arguments[2] == "--all") {
        return DisconnectAll{};
    }
    auto tool = agentToolFromString(arguments[2]);
    if (!tool) {
        return UsageError{"Unknown tool " + arguments[2] + ". Tools: " + toolList() + "."};
    }
    return SetAgent{*tool, verb == "connect"};
}

Action parseLight(const std::vector<std::string>& arguments) {
    const auto count = arguments.size();
    if (count == 1 || (count == 2 && arguments[1] == "list")) {
        return ListLights{};
    }
    if (count == 2 && arguments[1] == "auto") {
        return UseLight{};
    }
    if (count == 3 && arguments[1] == "use" && !arguments[2].empty()) {
        return UseLight{arguments[2]};
    }
    return UsageError{"Usage: lumelo light [list|use NAME|auto]"};
}

std::vector<LedInfo> lightsOf(const Services& services) {
    return services.lights.list();
}

std::optional<LightChooser::Status> runningLight(const Services& services) {
    return services.runningLight ? services.runningLight() : std::nullopt;
}

int listLights(std::ostream& out, const Services& services) {
    const auto chosen =
        services.defaults ? services.defaults->stringValue(LightChooser::ledNameKey) : std::nullopt;
    const auto lights = lightsOf(services);
    std::size_t width = 9;
    for (const auto& led : lights) {
        width = std::max(width, led.name.size());
    }
    auto row = [&](bool mark, const std::string& name, std::string_view kind) {
        out << (mark ? "* " : "  ") << name;
        if (!kind.empty()) {
            out << std::string(width + 2 - name.size(), ' ') << kind;
        }
        out << "\n";
    };
    row(!chosen || chosen->empty(), "Automatic", {});
    for (const auto& led : lights) {
        row(chosen == led.name, led.name, ledKindTitle(led.kind));
    }
    if (auto status = runningLight(services)) {
        out << lightStatusText(*status) << "\n";
    } else {
        out << "Lumelo is not running.\n";
    }
    return 0;
}

int useLight(const UseLight& use, std::ostream& out, std::ostream& err, Services& services) {
    const auto lights = lightsOf(services);
    if (!use.name.empty() && std::none_of(lights.begin(), lights.end(), [&](const LedInfo& led) {
            return led.name == use.name;
        })) {
        std::string names;
        for (const auto& led : lights) {
            names += (names.empty() ? "" : ", ") + led.name;
        }
        err << "There is no light named " << use.name << ". "
            << (names.empty() ? "This computer has no LEDs." : "Lights: " + names + ".") << "\n";
        return 2;
    }
    if (services.useLightInRunningApp && services.useLightInRunningApp(use.name)) {
        if (auto status = runningLight(services)) {
            out << lightStatusText(*status) << "\n";
        }
        return 0;
    }
    if (services.defaults) {
        if (use.name.empty()) {
            services.defaults->remove(LightChooser::ledNameKey);
        } else {
            services.defaults->setValue(LightChooser::ledNameKey, use.name);
        }
    }
    out << (use.name.empty() ? "Lumelo will find the logo light itself when it starts."
                             : "Lumelo will use " + use.name + " when it starts.")
        << "\n";
    return 0;
}

Action parseStatus(const std::vector<std::string>& arguments) {
    ShowStatus status;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--json") {
            status.json = true;
        } else if (arguments[i] == "--follow") {
            status.follow = true;
        } else {
            return UsageError{"Usage: lumelo status [--json] [--follow]"};
        }
    }
    return status;
}

std::map<AgentTool, std::vector<std::string>> waitingHostsOf(Services& services) {
    return services.runningWaitingHosts ? services.runningWaitingHosts()
                                        : std::map<AgentTool, std::vector<std::string>>{};
}

// Every tool's, sorted and once each.
std::vector<std::string> allWaitingHosts(Services& services) {
    std::set<std::string> hosts;
    for (const auto& [tool, toolHosts] : waitingHostsOf(services)) {
        hosts.insert(toolHosts.begin(), toolHosts.end());
    }
    return {hosts.begin(), hosts.end()};
}

int showStatus(const ShowStatus& status, std::ostream& out, std::ostream& err, Services& services) {
    // The widget and the power control each announce every change; a line
    // is printed only when what it says changed.
    std::optional<std::string> printed;
    auto print = [&] {
        std::string line = statusLine(services.readState(), status.json, allWaitingHosts(services));
        if (line != printed) {
            out << line << std::endl;
            printed = std::move(line);
        }
    };
    if (!status.follow) {
        print();
        return 0;
    }
    if (!services.notifications || !services.runUntilBusGone) {
        print();
        err << "lumelo status --follow needs the session bus, and there is none.\n";
        return 1;
    }
    const auto widget = observeReloads(*services.notifications, ReloadTarget::widget, print);
    const auto control = observeReloads(*services.notifications, ReloadTarget::powerControl, print);
    // Listening before the first line: whoever reads it may count on every
    // later change giving a line.
    if (services.flush) {
        services.flush();
    }
    print();
    services.runUntilBusGone();
    services.notifications->removeObserver(widget);
    services.notifications->removeObserver(control);
    return 0;
}

}  // namespace

Action parse(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return Launch{};
    }
    const auto& first = arguments[0];
    const auto count = arguments.size();
    if (first == "--help" || first == "-h" || first == "help") {
        return ShowHelp{};
    }
    if (first == "agents") {
        return parseAgents(arguments);
    }
    if (first == "settings" && count <= 2) {
        if (count == 1) {
            return Launch{.url = std::nullopt, .feedback = false, .settings = OpenSettings{}};
        }
        if (auto tab = settingsTabFromString(arguments[1])) {
            return Launch{.url = std::nullopt, .feedback = false, .settings = OpenSettings{tab}};
        }
        return UsageError{"Unknown tab " + arguments[1] + ". Tabs: " + tabList() + "."};
    }
    if (count == 1 && first == autostartArgument) {
        return Launch{
            .url = std::nullopt, .feedback = false, .settings = std::nullopt, .atLogin = true};
    }
    if (count == 1 && first == "feedback") {
        return Launch{.url = std::nullopt, .feedback = true, .settings = std::nullopt};
    }
    if (first == "light") {
        return parseLight(arguments);
    }
    if (first == "status") {
        return parseStatus(arguments);
    }
    if (count == 1 && looksLikeUrl(first)) {
        return Launch{.url = first, .feedback = false, .settings = std::nullopt};
    }
    if (count == 1 && (first == "on" || first == "off" || first == "toggle" || first == "open")) {
        return Send{*GlowCommand::fromName(first)};
    }
    if (first == "effect" && count == 2) {
        if (auto effect = glowEffectFromString(arguments[1])) {
            return Send{GlowCommand::effect(*effect)};
        }
        return UsageError{"Unknown effect " + arguments[1] + ". Effects: " + effectList() + "."};
    }
    if (first == "brightness" && count == 2) {
        const auto& text = arguments[1];
        long long percent = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
        if (error == std::errc::result_out_of_range) {
            percent = text.starts_with('-') ? 5 : 100;
        } else if (error != std::errc() || end != text.data() + text.size()) {
            return UsageError{"The brightness is a whole number of percent, 5 to 100."};
        }
        return Send{GlowCommand::brightness(int(std::clamp(percent, 5LL, 100LL)))};
    }
    return UsageError{"Unknown arguments. Run lumelo --help for the list of actions."};
}

std::string helpText() {
    return "Usage: lumelo [lumelo://COMMAND]\n"
           "  or:  lumelo ACTION\n"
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
           "  feedback                  Open the Send Feedback window\n"
           "  settings [TAB]            Open the settings on TAB: general, agents or about\n"
           "\n"
           "Logo Light, for panel bars: turn the glowing logo on your lid on or off\n"
           "(lumelo toggle) and show its state, as the desktop widget does:\n"
           "  status                    One line: the effect and brightness, or Off\n"
           "  status --json             One JSON object: text (On or Off), alt and class\n"
           "                            (on or off), tooltip and percentage\n"
           "  status --follow           A fresh line whenever Lumelo's state changes, until\n"
           "                            the session ends (combines with --json)\n"
           "\n"
           "Coding agents:\n"
           "  agents                    Show each agent's connection\n"
           "  agents connect TOOL       Add Lumelo's hooks to the tool's settings\n"
           "  agents disconnect TOOL    Remove Lumelo's hooks (TOOL: " +
           toolList() +
           ")\n"
           "  agents disconnect --all   Remove Lumelo's hooks from every tool (do this\n"
           "                            before uninstalling Lumelo)\n"
           "\n"
           "The light:\n"
           "  light [list]              Show every LED, the one chosen (*) and the one in use\n"
           "  light use NAME            Drive the LED NAME\n"
           "  light auto                Drive the logo LED, if there is one (the default)\n";
}

std::string statusLine(const GlowState& state, bool json,
                       const std::vector<std::string>& waitingHosts) {
    std::string line =
        state.isOn ? glow_state::title(state) + ", " + glow_state::subtitle(state) : "Off";
    if (const auto elsewhere = waitingOn(waitingHosts); !elsewhere.empty()) {
        line += " · needs you" + elsewhere;
    }
    if (!json) {
        return line;
    }
    const double percent =
        state.isOn ? std::clamp(glow_state::brightnessPercent(state), 0.0, 100.0) : 0.0;
    nlohmann::ordered_json object{{"text", state.isOn ? "On" : "Off"},
                                  {"alt", state.isOn ? "on" : "off"},
                                  {"tooltip", line},
                                  {"class", state.isOn ? "on" : "off"},
                                  {"percentage", int(percent)}};
    return object.dump();
}

std::optional<int> runLocally(const Action& action, std::ostream& out, std::ostream& err) {
    if (std::holds_alternative<ShowHelp>(action)) {
        out << helpText();
        return 0;
    }
    if (auto* usage = std::get_if<UsageError>(&action)) {
        err << usage->message << "\n";
        return 2;
    }
    return std::nullopt;
}

int run(const Action& action, std::ostream& out, std::ostream& err, Services& services) {
    if (auto status = runLocally(action, out, err)) {
        return *status;
    }
    if (auto* status = std::get_if<ShowStatus>(&action)) {
        return showStatus(*status, out, err, services);
    }
    if (std::holds_alternative<ListLights>(action)) {
        return listLights(out, services);
    }
    if (auto* use = std::get_if<UseLight>(&action)) {
        return useLight(*use, out, err, services);
    }
    if (auto* send = std::get_if<Send>(&action)) {
        if (!services.hasSessionBus) {
            err << noSessionBusMessage << "\n";
            return 1;
        }
        services.sender.send(send->command);
        if (services.flush) {
            services.flush();
        }
        return 0;
    }
    AgentConnections connections(services.hookFileStore, services.hookToolPath);
    const auto waitingHosts = waitingHostsOf(services);
    auto agentLine = [&](AgentTool tool, const std::map<AgentTool, AgentActivity>& activities) {
        auto found = activities.find(tool);
        auto activity = found == activities.end() ? AgentActivity::idle : found->second;
        auto hosts = waitingHosts.find(tool);
        const auto& errors = connections.errors().get();
        if (auto error = errors.find(tool); error != errors.end()) {
            return std::string(displayName(tool)) + ": " + error->second;
        }
        return std::string(displayName(tool)) + ": " +
               agentStatusLine(
                   connections.isConnected(tool), connections.isInstalled(tool), activity,
                   connections.hookFileShown(tool, services.home),
                   connections.isAwaitingTrust(tool) ? displayName(tool) : std::string_view(),
                   hosts == waitingHosts.end() ? std::vector<std::string>() : hosts->second);
    };
    auto activities = [&] {
        return services.runningActivities ? services.runningActivities()
                                          : std::map<AgentTool, AgentActivity>{};
    };
    if (std::holds_alternative<ListAgents>(action)) {
        connections.refresh();
        const auto running = activities();
        for (auto tool : allAgentTools) {
            out << agentLine(tool, running) << "\n";
        }
        return 0;
    }
    std::vector<AgentTool> shown;
    if (auto* set = std::get_if<SetAgent>(&action)) {
        connections.setConnected(set->tool, set->connected);
        shown = {set->tool};
    } else if (std::holds_alternative<DisconnectAll>(action)) {
        // Tools that are not connected are left alone: disconnecting would
        // still rewrite their files.
        connections.refresh();
        for (auto tool : allAgentTools) {
            if (connections.isConnected(tool)) {
                connections.setConnected(tool, false);
            }
        }
        shown.assign(allAgentTools.begin(), allAgentTools.end());
    } else {
        return 2;  // Launch is not an action of this function
    }
    if (services.announceConnectionsChanged) {
        services.announceConnectionsChanged();
    }
    int status = 0;
    const auto running = activities();
    const auto& errors = connections.errors().get();
    for (auto tool : shown) {
        if (auto found = errors.find(tool); found != errors.end()) {
            err << found->second << "\n";
            status = 1;
        } else {
            out << agentLine(tool, running) << "\n";
            if (connections.isAwaitingTrust(tool)) {
                out << trustHint(tool) << "\n";
            }
        }
        if (auto found = connections.notices().get().find(tool);
            found != connections.notices().get().end()) {
            out << found->second << "\n";
        }
    }
    return status;
}

}  // namespace lumelo::command_line

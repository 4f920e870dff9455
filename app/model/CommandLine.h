#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "LightChooser.h"
#include "SettingsTab.h"
#include "lumelo/agents/AgentActivity.h"
#include "lumelo/agents/AgentTool.h"
#include "lumelo/light/GlowCommand.h"
#include "lumelo/light/GlowState.h"
#include "lumelo/ports/CommandSender.h"
#include "lumelo/ports/HookFileStore.h"
#include "lumelo/ports/LightProvider.h"
#include "lumelo/ports/NotificationCenter.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo::command_line {

// `lumelo settings [TAB]`: the settings window, on TAB or the tab last shown.
struct OpenSettings {
    std::optional<SettingsTab> tab;
};

// What `lumelo ARGS...` asks for. A launch reaches the running instance when
// there is one, and otherwise becomes it.
struct Launch {
    std::optional<std::string> url;  // started for a URL (performed, no window)
    bool feedback = false;           // opens the feedback window
    std::optional<OpenSettings> settings;
    // Started by the desktop at login (`--autostart`): stays in the tray
    // without a window where a tray can show it; does nothing when Lumelo
    // already runs.
    bool atLogin = false;
};
struct ShowHelp {};
struct ShowVersion {};
struct Send {
    GlowCommand command;
};
struct ListAgents {};
struct SetAgent {
    AgentTool tool;
    bool connected;
};
// Every connected tool; the step before uninstalling Lumelo.
struct DisconnectAll {};
struct ListLights {};
struct UseLight {
    std::string name;  // "" for Automatic
};
// The power control for panel bars: the light's saved state, once or anew
// after every reload request of the control or the widget.
struct ShowStatus {
    bool json = false;
    bool follow = false;
};
// `lumelo remote ssh HOST [--write|--remove]`: the lines of the ssh client
// configuration that forward the agents socket to HOST, shown, added to
// ~/.ssh/config or taken out again.
struct RemoteSsh {
    enum class Change { show, write, remove };
    std::string host;
    Change change = Change::show;
};
// `lumelo remote install HOST [TOOL...]`: lumelo-hook copied to HOST's
// ~/.local/bin and connected there to the tools (every one set up there
// when none is named).
struct RemoteInstall {
    std::string host;
    std::vector<AgentTool> tools;
};
struct UsageError {
    std::string message;
};
using Action =
    std::variant<Launch, ShowHelp, ShowVersion, Send, ListAgents, SetAgent, DisconnectAll,
                 ListLights, UseLight, ShowStatus, RemoteSsh, RemoteInstall, UsageError>;

// The argument the login entry starts Lumelo with.
inline constexpr std::string_view autostartArgument = "--autostart";

// Arguments without the program name.
Action parse(const std::vector<std::string>& arguments);

std::string helpText();

// One status line: "Breathe, 60% brightness" or "Off"; with `json`, an object
// for panel bars: text "On"/"Off", alt and class "on"/"off", tooltip (the
// line) and percentage (0 while off, otherwise the brightness within 0...100).
// When a session waits on another machine (`waitingHosts`, sorted, "" for
// this one), the line says where: "Off · needs you on devbox".
std::string statusLine(const GlowState& state, bool json,
                       const std::vector<std::string>& waitingHosts = {});

// What the actions reach outside this process.
struct Services {
    CommandSender& sender;
    // Makes sure what was sent left the process; bounded.
    std::function<void()> flush;
    HookFileStore& hookFileStore;
    std::function<std::filesystem::path()> hookToolPath;
    // Per-tool activity of the running application; empty when it does not run.
    std::function<std::map<AgentTool, AgentActivity>()> runningActivities;
    // Per-tool last report of the running application (state word, seconds
    // ago); empty when it does not run or heard nothing.
    std::function<std::map<AgentTool, std::pair<std::string, long long>>()> runningLastReports =
        nullptr;
    // Where a program of that name runs from (PATH); empty when none does.
    std::function<std::filesystem::path(std::string_view)> findProgram = nullptr;
    // Per tool, where its sessions wait ("" for this machine); empty when the
    // application does not run.
    std::function<std::map<AgentTool, std::vector<std::string>>()> runningWaitingHosts;
    // Tells a running application that the hook files changed.
    std::function<void()> announceConnectionsChanged;
    std::filesystem::path home;
    // Commands travel on the session bus; without one an action would start
    // another resident copy of Lumelo instead of reaching the running one.
    bool hasSessionBus = true;
    // The computer's lights of every kind; without providers there are none.
    LightProviders lights;
    // The light of the running application; empty when it does not run.
    std::function<std::optional<LightChooser::Status>()> runningLight = nullptr;
    // Asks the running application to use the LED ("" for Automatic); false
    // when it does not run.
    std::function<bool(const std::string&)> useLightInRunningApp = nullptr;
    // The saved settings, where the choice goes when the application does not run.
    SettingsStore* defaults = nullptr;
    // The light's state as saved in the settings file, read afresh (never written).
    std::function<GlowState()> readState;
    // Where reload requests arrive; null without a session bus.
    NotificationCenter* notifications = nullptr;
    // Delivers notifications until the session bus goes away.
    std::function<void()> runUntilBusGone;
    // Agents on other machines: the agents socket of this computer's Lumelo
    // (empty without a runtime folder).
    std::function<std::filesystem::path()> agentsSocket = nullptr;
    // The lumelo-hook that runs on other machines (it needs nothing there).
    std::function<std::filesystem::path()> remoteHookToolPath = nullptr;
    // Runs ssh with these arguments (program first) and waits for it:
    // standard input from the file `input` (empty: this process's), standard
    // output into `output` when given (else this process's). Its exit
    // status, or -1 when it could not be started.
    std::function<int(const std::vector<std::string>& arguments, const std::filesystem::path& input,
                      std::string* output)>
        runProgram = nullptr;
};

// What an action says when there is no session bus to carry it.
inline constexpr const char* noSessionBusMessage =
    "Lumelo can't reach the session bus, so the command wasn't sent. Run it from within your "
    "desktop session (DBUS_SESSION_BUS_ADDRESS must name a running bus).";

// Runs every action but Launch; returns the exit status (0 success, 1 a
// failed connect or disconnect, a command or `status --follow` without a
// session bus, an ssh configuration Lumelo left alone or a failed remote
// install, 2 a usage error or an unknown light).
int run(const Action& action, std::ostream& out, std::ostream& err, Services& services);

// The help, the version and usage errors, which reach nothing outside the process: their
// exit status, or nothing for any other action.
std::optional<int> runLocally(const Action& action, std::ostream& out, std::ostream& err);

}  // namespace lumelo::command_line

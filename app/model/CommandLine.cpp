/*
 * Turns the words after the program name into an Action and runs it, printing to the given out and
 * err streams and returning an exit status. parse only reads the words, so parsing needs nothing
 * from outside; run first lets runLocally answer help, version and usage errors, then hands each
 * other action to its own function. Those functions reach the running app, the settings store, the
 * bus, ssh and the agents' hook files only through Services, whose optional callbacks are checked
 * before each use and count as "nothing there" when absent. Status 2 stands for usage errors, 1
 * for failures and 0 for success.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "AgentConnections.h"
#include "lumelo/agents/SshConfigFile.h"
#include "lumelo/buildinfo/BuildSettings.h"
#include "lumelo/contract/AgentsSocket.h"
#include "lumelo/ports/ReloadRequests.h"

namespace lumelo::command_line {

namespace {

// The stored texts of `cases`, joined by ", ".
template <class Cases>
std::string listOf(const Cases& cases) {
    std::string list;
    for (auto item : cases) {
        // The separator goes in only once the list holds text, so two cases "a" and "b" give "a,
        // b" and no cases give an empty string.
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
    // With no colon, find returns npos and npos + 1 wraps to 0, so the scheme is empty;
    // "Lumelo:on" gives "lumelo:" once lowered.
    std::string scheme = argument.substr(0, argument.find(':') + 1);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Any argument holding "://" counts whatever its scheme; otherwise only the lumelo: scheme in
    // any case does, so "LUMELO:on" passes and "on" does not.
    return argument.find("://") != std::string::npos || scheme == "lumelo:";
}

Action parseAgents(const std::vector<std::string>& arguments) {
    // The bare word "agents" lists every tool's connection.
    if (arguments.size() == 1) {
        return ListAgents{};
    }
    const auto& verb = arguments[1];
    // Only the two verbs with exactly one operand get past here: "agents connect" alone, or with
    // two tools, is a usage error.
    if ((verb != "connect" && verb != "disconnect") || arguments.size() != 3) {
        return UsageError{"Usage: lumelo agents [connect TOOL | disconnect TOOL|--all]"};
    }
    // "--all" is taken only by disconnect; "connect --all" goes on to the tool lookup and is
    // reported as an unknown tool.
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
    // Both "light" and "light list" list; any extra word after list or auto falls to the usage
    // error.
    if (count == 1 || (count == 2 && arguments[1] == "list")) {
        return ListLights{};
    }
    if (count == 2 && arguments[1] == "auto") {
        return UseLight{};
    }
    // An empty NAME is refused, since a UseLight with an empty name means automatic and only
    // "auto" should choose that.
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
    // The stored LED choice; with no defaults store it is absent, and absent or empty both mean
    // Automatic.
    const auto chosen =
        services.defaults ? services.defaults->stringValue(LightChooser::ledNameKey) : std::nullopt;
    const auto lights = lightsOf(services);
    // The name column is at least as wide as "Automatic" (9 characters) and widens to the longest
    // LED name, so the kinds line up.
    std::size_t width = 9;
    for (const auto& led : lights) {
        width = std::max(width, led.name.size());
    }
    auto row = [&](bool mark, const std::string& name, std::string_view kind) {
        out << (mark ? "* " : "  ") << name;
        if (!kind.empty()) {
            // Kinds begin two spaces past the widest name: with width 9, the name "kbd" is
            // followed by 8 spaces.
            out << std::string(width + 2 - name.size(), ' ') << kind;
        }
        out << "\n";
    };
    row(!chosen || chosen->empty(), "Automatic", {});
    for (const auto& led : lights) {
        // An empty optional compared with a name is false, so no LED is starred when nothing is
        // stored.
        row(chosen == led.name, led.name, ledKindTitle(led.kind));
    }
    // The list is printed whether or not the app runs, and the result is 0 in both cases.
    if (auto status = runningLight(services)) {
        out << lightStatusText(*status) << "\n";
    } else {
        out << "Lumelo is not running.\n";
    }
    return 0;
}

int useLight(const UseLight& use, std::ostream& out, std::ostream& err, Services& services) {
    const auto lights = lightsOf(services);
    // A non-empty name must be one of the listed LEDs; the empty name (automatic) skips the check.
    if (!use.name.empty() && std::none_of(lights.begin(), lights.end(), [&](const LedInfo& led) {
            return led.name == use.name;
        })) {
        std::string names;
        for (const auto& led : lights) {
            names += (names.empty() ? "" : ", ") + led.name;
        }
        err << "There is no light named " << use.name << ". "
            << (names.empty() ? "This computer has no LEDs." : "Lights: " + names + ".") << "\n";
        // The same exit status as a usage error.
        return 2;
    }
    // When the running app takes the change, nothing is stored here and the app's new status is
    // printed instead.
    if (services.useLightInRunningApp && services.useLightInRunningApp(use.name)) {
        if (auto status = runningLight(services)) {
            out << lightStatusText(*status) << "\n";
        }
        return 0;
    }
    // Otherwise the choice is only stored for the next start, with a removed key meaning
    // automatic; with no defaults store only the message below is printed.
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
    // The flags may come in any order and may repeat; any other word makes the whole command a
    // usage error.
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
    // With no running app to ask, no tool has a waiting host.
    return services.runningWaitingHosts ? services.runningWaitingHosts()
                                        : std::map<AgentTool, std::vector<std::string>>{};
}

// Every tool's, sorted and once each.
std::vector<std::string> allWaitingHosts(Services& services) {
    std::set<std::string> hosts;
    for (const auto& [tool, toolHosts] : waitingHostsOf(services)) {
        hosts.insert(toolHosts.begin(), toolHosts.end());
    }
    // Tools waiting on ["b", "a"] and ["a"] give ["a", "b"].
    return {hosts.begin(), hosts.end()};
}

int showStatus(const ShowStatus& status, std::ostream& out, std::ostream& err, Services& services) {
    // The widget and the power control each announce every change; a line
    // is printed only when what it says changed.
    std::optional<std::string> printed;
    // Each call reads the state afresh; printed starts empty, so the first call always prints.
    auto print = [&] {
        std::string line = statusLine(services.readState(), status.json, allWaitingHosts(services));
        if (line != printed) {
            // std::endl flushes, so a program reading a pipe gets each line as it is made.
            out << line << std::endl;
            printed = std::move(line);
        }
    };
    if (!status.follow) {
        print();
        return 0;
    }
    // Following needs both a notification center and a run loop; without them the current line is
    // still printed, then status 1.
    if (!services.notifications || !services.runUntilBusGone) {
        print();
        err << "lumelo status --follow needs the session bus, and there is none.\n";
        return 1;
    }
    // Both targets share print, so a change announced by both prints one line: the second call
    // finds the same line.
    const auto widget = observeReloads(*services.notifications, ReloadTarget::widget, print);
    const auto control = observeReloads(*services.notifications, ReloadTarget::powerControl, print);
    // Listening before the first line: whoever reads it may count on every
    // later change giving a line.
    if (services.flush) {
        services.flush();
    }
    print();
    // Blocks while the observers print, until the session bus is gone; only then are they removed.
    services.runUntilBusGone();
    services.notifications->removeObserver(widget);
    services.notifications->removeObserver(control);
    return 0;
}

constexpr const char* remoteUsage =
    "Usage: lumelo remote ssh HOST [--write|--remove] | lumelo remote install HOST [TOOL...]";

Action parseRemote(const std::vector<std::string>& arguments) {
    const auto count = arguments.size();
    // arguments[1] is the subcommand and arguments[2] the host, so fewer than three words can name
    // neither.
    if (count < 3 || (arguments[1] != "ssh" && arguments[1] != "install")) {
        return UsageError{remoteUsage};
    }
    const std::string& host = arguments[2];
    if (arguments[1] == "ssh") {
        // Only the ssh form checks isPlainHost, since its HOST becomes the name of a block in the
        // ssh config file.
        if (!ssh_host_block::isPlainHost(host)) {
            return UsageError{host +
                              " can't name a Host block: give the name you type after ssh, "
                              "without a user or a port (for example devbox)."};
        }
        if (count == 3) {
            return RemoteSsh{host};
        }
        // With no flag the lines are only shown; at most one of --write and --remove may follow.
        if (count == 4 && (arguments[3] == "--write" || arguments[3] == "--remove")) {
            return RemoteSsh{host, arguments[3] == "--write" ? RemoteSsh::Change::write
                                                             : RemoteSsh::Change::remove};
        }
        return UsageError{remoteUsage};
    }
    // Whatever ssh takes as a destination, but never an option.
    if (host.empty() || host.starts_with('-') ||
        std::any_of(host.begin(), host.end(), [](unsigned char c) { return std::isspace(c); })) {
        // Whitespace is refused too: "dev box" would reach ssh as two words.
        return UsageError{"Unknown host " + host + ". Give it as you would to ssh."};
    }
    // Every later word must be a known tool; with none, tools stays empty and the hook is run with
    // no tool named.
    RemoteInstall install{host, {}};
    for (std::size_t i = 3; i < count; ++i) {
        auto tool = agentToolFromString(arguments[i]);
        if (!tool) {
            return UsageError{"Unknown tool " + arguments[i] + ". Tools: " + toolList() + "."};
        }
        install.tools.push_back(*tool);
    }
    return install;
}

// The ~/.ssh/config shown with a tilde, as people type it.
std::string shownPath(const std::filesystem::path& path, const std::filesystem::path& home) {
    return abbreviatingHome(path, home);
}

// Where lumelo-hook looks for the forwarded socket on the other machine: a
// folder of the user's home there, which ssh cannot name by itself.
const std::string remoteSocketFolder(agents_socket::remoteFolder);
// The socket's file name inside that folder.
const std::string socketFileName(agents_socket::fileName);

int runSsh(const Services& services, const std::string& host, const std::string& command,
           const std::filesystem::path& input, std::string* output) {
    // -1 stands for ssh not starting, as the callers' messages read it.
    if (!services.runProgram) {
        return -1;
    }
    // Forwards of Lumelo's block would replace the socket of a session
    // that is open now.
    return services.runProgram({"ssh", "-T", "-o", "ClearAllForwardings=yes", host, command}, input,
                               output);
}

// The socket here and where the other machine's hook finds it (its home is
// asked for over ssh).
std::optional<ssh_host_block::Forward> forwardTo(const std::string& host, std::ostream& err,
                                                 const Services& services) {
    // An empty path, which is also what an absent callback gives, means there is no socket here.
    const auto local = services.agentsSocket ? services.agentsSocket() : std::filesystem::path();
    if (local.empty()) {
        err << "Lumelo has no agents socket here: XDG_RUNTIME_DIR isn't set. Run this from "
               "within your desktop session.\n";
        return std::nullopt;
    }
    std::string output;
    // The remote shell prints its own $HOME, which this side cannot know; only the first line of
    // the output is used.
    const int status = runSsh(services, host, "printf '%s\\n' \"$HOME\"", {}, &output);
    const std::string home = output.substr(0, output.find('\n'));
    // A home that doesn't start with '/' fails too: an empty answer with status 0 is reported as
    // it answered "".
    if (status != 0 || !home.starts_with('/')) {
        // Negative status means ssh never ran, positive is its exit status, and zero means the
        // answer itself was unusable.
        err << "Lumelo couldn't ask " << host << " for its home folder ("
            << (status < 0   ? std::string("ssh didn't start")
                : status > 0 ? "ssh exit status " + std::to_string(status)
                             : "it answered \"" + home + "\"")
            << "). Check that ssh " << host << " works, then try again.\n";
        return std::nullopt;
    }
    // A home of /home/u gives /home/u, then remoteSocketFolder, then socketFileName.
    const auto remote = std::filesystem::path(home) / remoteSocketFolder / socketFileName;
    return ssh_host_block::Forward{remote.string(), local.string()};
}

int remoteSsh(const RemoteSsh& remote, std::ostream& out, std::ostream& err,
              const Services& services) {
    SshConfigFile config(SshConfigFile::ofHome(services.home));
    const std::string file = shownPath(config.path(), services.home);
    try {
        // Removing needs no connection, so it is done before forwardTo asks the host for its home.
        if (remote.change == RemoteSsh::Change::remove) {
            out << (config.remove(remote.host)
                        ? "Took Lumelo's lines for " + remote.host + " out of " + file + "."
                        : file + " has no lines of Lumelo's for " + remote.host + ".")
                << "\n";
            return 0;
        }
        // Showing and writing both need the remote path, so a host that can't be asked stops
        // either with status 1.
        const auto forward = forwardTo(remote.host, err, services);
        if (!forward) {
            return 1;
        }
        if (remote.change == RemoteSsh::Change::show) {
            out << ssh_host_block::text(remote.host, *forward);
            return 0;
        }
        // add returns false when Lumelo's lines for the host are already there; the message below
        // covers both outcomes.
        const bool added = config.add(remote.host, *forward);
        out << (added ? "Added Lumelo's lines for " + remote.host + " to " + file
                      : file + " already has Lumelo's lines for " + remote.host)
            << ": agents there reach Lumelo while you are connected with ssh " << remote.host
            << ".\n";
        // The backup is mentioned only after an add, and only if its file exists.
        if (added && std::filesystem::exists(config.backupPath())) {
            out << "The file as it was is in " << shownPath(config.backupPath(), services.home)
                << ".\n";
        }
        return 0;
    } catch (const SshConfigError& error) {
        err << error.what() << "\n";
        return 1;
    }
}

// What runs on the other machine, in its login shell: the hook goes in
// under another name and is renamed over the old one (which an agent may be
// running), then connects the tools.
// What runs on the other machine, in its login shell: the folder of the
// forwarded socket made private, the hook put in under another name and
// renamed over the old one (which an agent may be running), then connecting
// the tools.
std::string remoteInstallCommand(const std::vector<AgentTool>& tools) {
    // exec replaces the remote shell with the hook, so the hook's exit status becomes the
    // command's; tools are named by their stored texts.
    std::string connect = "exec \"$HOME/.local/bin/lumelo-hook\" --connect";
    for (auto tool : tools) {
        connect += " " + std::string(toString(tool));
    }
    // The script sits in single quotes, so $HOME is expanded by the remote sh and no tool text or
    // folder name may hold a single quote. umask 022 leaves what is made writable only by the
    // user, the socket folder gets mode 700 when it is created, cat takes the hook from ssh's
    // input, and each && stops at the first failing step, so the old hook is replaced only by a
    // fully written, executable copy.
    return "sh -c 'umask 022 && mkdir -p \"$HOME/.local/bin\" && "
           "mkdir -p -m 700 \"$HOME/" +
           remoteSocketFolder +
           "\" && "
           "cat > \"$HOME/.local/bin/.lumelo-hook.new\" && "
           "chmod 755 \"$HOME/.local/bin/.lumelo-hook.new\" && "
           "mv -f \"$HOME/.local/bin/.lumelo-hook.new\" \"$HOME/.local/bin/lumelo-hook\" && " +
           connect + "'";
}

int remoteInstall(const RemoteInstall& install, std::ostream& out, std::ostream& err,
                  const Services& services) {
    const auto hook =
        services.remoteHookToolPath ? services.remoteHookToolPath() : std::filesystem::path();
    // The error_code overload keeps a failed check from throwing; a failure then counts as no
    // file.
    std::error_code error;
    if (hook.empty() || !std::filesystem::is_regular_file(hook, error)) {
        err << "Lumelo can't find the lumelo-hook to copy (" << hook.string()
            << "). Reinstall Lumelo, then try again.\n";
        return 1;
    }
    // std::endl flushes, so this line shows before anything ssh prints.
    out << "Copying lumelo-hook to " << install.host << ":~/.local/bin and connecting the agents "
        << "there..." << std::endl;
    const int status =
        runSsh(services, install.host, remoteInstallCommand(install.tools), hook, nullptr);
    if (status != 0) {
        err << (status < 0 ? "Lumelo couldn't start ssh. Install the OpenSSH client, then try "
                             "again."
                           : "Installing on " + install.host + " failed (ssh exit status " +
                                 std::to_string(status) + "); what went wrong is above.")
            << "\n";
        return 1;
    }
    // Events reach Lumelo only through the forward, so the next step is suggested only while the
    // config has no block for the host.
    if (!SshConfigFile(SshConfigFile::ofHome(services.home)).contains(install.host)) {
        out << "Next: lumelo remote ssh " << install.host
            << " --write, so that ssh forwards the agents' events to Lumelo.\n";
    }
    return 0;
}

}  // namespace

Action parse(const std::vector<std::string>& arguments) {
    // arguments excludes the program's name, so no words at all launch the app.
    if (arguments.empty()) {
        return Launch{};
    }
    const auto& first = arguments[0];
    const auto count = arguments.size();
    // Help wins whatever follows it.
    if (first == "--help" || first == "-h" || first == "help") {
        return ShowHelp{};
    }
    // --version takes no other word; "--version x" ends in the unknown-arguments error.
    if (first == "--version" && count == 1) {
        return ShowVersion{};
    }
    if (first == "agents") {
        return parseAgents(arguments);
    }
    // settings with more than one word falls through to the final usage error.
    if (first == "settings" && count <= 2) {
        if (count == 1) {
            return Launch{.url = std::nullopt, .feedback = false, .settings = OpenSettings{}};
        }
        if (auto tab = settingsTabFromString(arguments[1])) {
            return Launch{.url = std::nullopt, .feedback = false, .settings = OpenSettings{tab}};
        }
        return UsageError{"Unknown tab " + arguments[1] + ". Tabs: " + tabList() + "."};
    }
    // The autostart argument counts only alone, and marks the launch as one made at login.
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
    if (first == "remote") {
        return parseRemote(arguments);
    }
    if (count == 1 && looksLikeUrl(first)) {
        return Launch{.url = first, .feedback = false, .settings = std::nullopt};
    }
    if (count == 1 && (first == "on" || first == "off" || first == "toggle" || first == "open")) {
        // fromName is dereferenced unchecked, so every name tested above must be one GlowCommand
        // knows.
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
        // from_chars takes a leading '-' but no '+' or spaces, and the whole text must be used, so
        // "50%" is refused.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
        // An out-of-range number is clamped by its sign instead of refused: a huge negative gives
        // 5, a huge positive 100.
        if (error == std::errc::result_out_of_range) {
            percent = text.starts_with('-') ? 5 : 100;
        } else if (error != std::errc() || end != text.data() + text.size()) {
            return UsageError{"The brightness is a whole number of percent, 5 to 100."};
        }
        // Numbers in range are clamped as well: "0" gives 5 and "250" gives 100.
        return Send{GlowCommand::brightness(int(std::clamp(percent, 5LL, 100LL)))};
    }
    return UsageError{"Unknown arguments. Run lumelo --help for the list of actions."};
}

std::string helpText() {
    // The effect and tool lists are built from their cases' stored texts, so the help follows any
    // change to those cases.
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
           "  light auto                Drive the logo LED, if there is one (the default)\n"
           "\n"
           "Agents on other machines (over ssh):\n"
           "  remote ssh HOST           Show the lines of ~/.ssh/config that forward the\n"
           "                            agents' events from HOST to Lumelo\n"
           "  remote ssh HOST --write   Add them to ~/.ssh/config (a copy of the file as it\n"
           "                            was is kept in ~/.ssh/config.before-lumelo)\n"
           "  remote ssh HOST --remove  Take them out again\n"
           "  remote install HOST [TOOL...]\n"
           "                            Copy lumelo-hook to HOST's ~/.local/bin and connect\n"
           "                            the tools there (every one set up there by default)\n"
           "\n"
           "Options:\n"
           "  -h, --help                Show this help\n"
           "  --version                 Show the version\n";
}

std::string statusLine(const GlowState& state, bool json,
                       const std::vector<std::string>& waitingHosts) {
    std::string line =
        state.isOn ? glow_state::title(state) + ", " + glow_state::subtitle(state) : "Off";
    // An empty text from waitingOn leaves the line as it is.
    if (const auto elsewhere = waitingOn(waitingHosts); !elsewhere.empty()) {
        line += " · needs you" + elsewhere;
    }
    if (!json) {
        return line;
    }
    // Off reports 0 percent; on is clamped to 0..100 and then truncated by int, so 57.9 gives 57.
    const double percent =
        state.isOn ? std::clamp(glow_state::brightnessPercent(state), 0.0, 100.0) : 0.0;
    // ordered_json keeps the keys in this order when dumped; the tooltip carries the same text as
    // the plain line.
    nlohmann::ordered_json object{{"text", state.isOn ? "On" : "Off"},
                                  {"alt", state.isOn ? "on" : "off"},
                                  {"tooltip", line},
                                  {"class", state.isOn ? "on" : "off"},
                                  {"percentage", int(percent)}};
    return object.dump();
}

std::optional<int> runLocally(const Action& action, std::ostream& out, std::ostream& err) {
    // Answered without any Services.
    if (std::holds_alternative<ShowHelp>(action)) {
        out << helpText();
        return 0;
    }
    if (std::holds_alternative<ShowVersion>(action)) {
        out << "lumelo " << buildinfo::appVersion() << "\n";
        return 0;
    }
    if (auto* usage = std::get_if<UsageError>(&action)) {
        err << usage->message << "\n";
        return 2;
    }
    // nullopt tells run that the action needs the services.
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
    if (auto* remote = std::get_if<RemoteSsh>(&action)) {
        return remoteSsh(*remote, out, err, services);
    }
    if (auto* install = std::get_if<RemoteInstall>(&action)) {
        return remoteInstall(*install, out, err, services);
    }
    if (auto* send = std::get_if<Send>(&action)) {
        // Without the session bus nothing is sent, and the status is 1.
        if (!services.hasSessionBus) {
            err << noSessionBusMessage << "\n";
            return 1;
        }
        services.sender.send(send->command);
        // Flushing before returning lets the command leave before the process ends.
        if (services.flush) {
            services.flush();
        }
        return 0;
    }
    // Only the agents actions are left here: listing, connecting or disconnecting one tool, and
    // disconnecting all.
    AgentConnections connections(services.hookFileStore, services.hookToolPath);
    const auto waitingHosts = waitingHostsOf(services);
    auto agentLine = [&](AgentTool tool, const std::map<AgentTool, AgentActivity>& activities) {
        // A tool the running app didn't report counts as idle; a recorded error replaces the whole
        // status line.
        auto found = activities.find(tool);
        auto activity = found == activities.end() ? AgentActivity::idle : found->second;
        auto hosts = waitingHosts.find(tool);
        const auto& errors = connections.errors().get();
        if (auto error = errors.find(tool); error != errors.end()) {
            return std::string(displayName(tool)) + ": " + error->second;
        }
        // The display name goes in only while the tool awaits trust; otherwise an empty view is
        // passed.
        return std::string(displayName(tool)) + ": " +
               agentStatusLine(
                   connections.isConnected(tool), connections.isInstalled(tool), activity,
                   connections.hookFileShown(tool, services.home),
                   connections.isAwaitingTrust(tool) ? displayName(tool) : std::string_view(),
                   hosts == waitingHosts.end() ? std::vector<std::string>() : hosts->second);
    };
    auto activities = [&] {
        // Asked afresh at each use; an empty map stands for no running app.
        return services.runningActivities ? services.runningActivities()
                                          : std::map<AgentTool, AgentActivity>{};
    };
    if (std::holds_alternative<ListAgents>(action)) {
        // The connections are read before any line is printed.
        connections.refresh();
        const auto running = activities();
        // Each report pairs the state word with the age that ageText turns into words.
        const auto lastReports = services.runningLastReports
                                     ? services.runningLastReports()
                                     : std::map<AgentTool, std::pair<std::string, long long>>{};
        for (auto tool : allAgentTools) {
            out << agentLine(tool, running) << "\n";
            // What answers "why doesn't my light react?": the program, its
            // trust, and what the running application last heard from it.
            const std::string program(agentProfile(tool).program);
            std::string details = "  " + program + ": ";
            const auto where =
                services.findProgram ? services.findProgram(program) : std::filesystem::path();
            details += where.empty() ? "not found on PATH" : abbreviatingHome(where, services.home);
            // Trust is shown only for connected tools whose profile has a trust check.
            if (connections.isConnected(tool) && agentProfile(tool).trust != nullptr) {
                details += connections.isAwaitingTrust(tool) ? " · not trusted" : " · trusted";
            }
            // No activities at all is taken to mean the app isn't running, even when reports would
            // exist.
            if (running.empty()) {
                details += " · Lumelo isn't running, so nothing hears it";
            } else if (auto last = lastReports.find(tool); last != lastReports.end()) {
                details +=
                    " · last report: " + last->second.first + ", " + ageText(last->second.second);
            } else {
                details += " · no report since Lumelo started";
            }
            out << details << "\n";
            if (const std::string note = waitingNote(tool); !note.empty()) {
                out << "  " << note << "\n";
            }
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
    // Announced after every change, also when a tool's change failed.
    if (services.announceConnectionsChanged) {
        services.announceConnectionsChanged();
    }
    // Any shown tool with an error makes the status 1; the other tools are still printed.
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
        // A tool's notice is printed whether or not it also had an error.
        if (auto found = connections.notices().get().find(tool);
            found != connections.notices().get().end()) {
            out << found->second << "\n";
        }
    }
    return status;
}

}  // namespace lumelo::command_line

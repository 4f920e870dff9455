/*
 * Checks the command-line front end in three layers: parse, which turns arguments into one action
 * alternative; text helpers such as statusLine, agentStatusLine, waitingOn, ageText and
 * abbreviatingHome; and run, which carries an action out through a Services bundle. The
 * CommandLineRun fixture fills Services with recorders: a notification center, a URL list, flush
 * and announcement counters, fake hook files and a set agent activity. LightCommand and
 * RemoteCommand extend it with LED lists, settings and a recorded ssh. run returns 0 on success, 1
 * when the action failed and 2 for a usage error, and the tests read the out and err streams to
 * check exact wording.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AgentConnections.h"
#include "Fakes.h"
#include "lumelo/agents/SshHostBlock.h"
#include "lumelo/buildinfo/BuildSettings.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/ports/MemoryLedLights.h"
#include "lumelo/storage/AtomicFile.h"

namespace lumelo {
namespace {

using namespace command_line;

// Brightness is clamped to 5..100 at parse time: 2 and -3 become 5, 250 becomes 100, and a number
// too large for any integer type also becomes 100 instead of failing.
TEST(CommandLine, ParsesActionsWithTheirClamping) {
    struct Row {
        std::vector<std::string> arguments;
        std::optional<GlowCommand> sends;
    };
    const Row rows[] = {
        {{"on"}, GlowCommand::setOn(true)},
        {{"off"}, GlowCommand::setOn(false)},
        {{"toggle"}, GlowCommand::toggle()},
        {{"open"}, GlowCommand::open()},
        {{"effect", "candle"}, GlowCommand::effect(GlowEffect::candle)},
        {{"brightness", "40"}, GlowCommand::brightness(40)},
        {{"brightness", "2"}, GlowCommand::brightness(5)},
        {{"brightness", "250"}, GlowCommand::brightness(100)},
        {{"brightness", "-3"}, GlowCommand::brightness(5)},
        {{"brightness", "99999999999999999999"}, GlowCommand::brightness(100)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments[0]);
        auto action = parse(row.arguments);
        auto* send = std::get_if<Send>(&action);
        ASSERT_TRUE(send);
        EXPECT_EQ(send->command, *row.sends);
    }
}

TEST(CommandLine, TellsLaunchesHelpAgentsAndMistakesApart) {
    EXPECT_TRUE(std::holds_alternative<Launch>(parse({})));
    auto url = parse({"lumelo://effect.pulse"});
    ASSERT_TRUE(std::holds_alternative<Launch>(url));
    EXPECT_EQ(std::get<Launch>(url).url, "lumelo://effect.pulse");
    EXPECT_FALSE(std::get<Launch>(url).feedback);
    auto feedback = parse({"feedback"});
    ASSERT_TRUE(std::holds_alternative<Launch>(feedback));
    EXPECT_TRUE(std::get<Launch>(feedback).feedback);
    EXPECT_FALSE(std::get<Launch>(feedback).url);
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--help"})));
    const auto version = parse({"--version"});
    ASSERT_TRUE(std::holds_alternative<ShowVersion>(version));
    std::ostringstream out, err;
    EXPECT_EQ(runLocally(version, out, err), 0);
    EXPECT_EQ(out.str(), "lumelo " + buildinfo::appVersion() + "\n");
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--version", "now"})));
    EXPECT_TRUE(std::holds_alternative<ListAgents>(parse({"agents"})));
    auto set = parse({"agents", "disconnect", "codex"});
    ASSERT_TRUE(std::holds_alternative<SetAgent>(set));
    EXPECT_EQ(std::get<SetAgent>(set).tool, AgentTool::codex);
    EXPECT_FALSE(std::get<SetAgent>(set).connected);
    // --all is accepted only after disconnect; connect always needs a named tool.
    EXPECT_TRUE(std::holds_alternative<DisconnectAll>(parse({"agents", "disconnect", "--all"})));
    for (const auto& wrong : std::vector<std::vector<std::string>>{{"brightness", "4x"},
                                                                   {"brightness"},
                                                                   {"effect", "Candle"},
                                                                   {"on", "off"},
                                                                   {"dance"},
                                                                   {"feedback", "now"},
                                                                   {"agents", "connect", "vim"},
                                                                   {"agents", "connect", "--all"},
                                                                   {"agents", "connect"}}) {
        SCOPED_TRACE(wrong[0]);
        EXPECT_TRUE(std::holds_alternative<UsageError>(parse(wrong)));
    }
}

// Off ignores effect and brightness and reports percentage 0. A saved brightness of 3.0 prints as
// 300% in the text, but the JSON percentage is capped at 100.
TEST(CommandLine, StatusLinesForPeopleAndPanelBars) {
    struct Row {
        GlowState state;
        const char* line;
        const char* json;
    };
    const Row rows[] = {
        {{false, GlowEffect::candle, 0.4},
         "Off",
         R"({"text":"Off","alt":"off","tooltip":"Off","class":"off","percentage":0})"},
        {{true, GlowEffect::breathe, 0.6},
         "Breathe, 60% brightness",
         R"({"text":"On","alt":"on","tooltip":"Breathe, 60% brightness","class":"on","percentage":60})"},
        // A hand-edited value is shown as saved; the bar's percentage stays in range.
        {{true, GlowEffect::steady, 3.0},
         "Steady, 300% brightness",
         R"({"text":"On","alt":"on","tooltip":"Steady, 300% brightness","class":"on","percentage":100})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(statusLine(row.state, false), row.line);
        EXPECT_EQ(statusLine(row.state, true), row.json);
    }
    // --follow and --json may be combined in either role; an unknown flag is a UsageError.
    auto both = parse({"status", "--follow", "--json"});
    ASSERT_TRUE(std::holds_alternative<ShowStatus>(both));
    EXPECT_TRUE(std::get<ShowStatus>(both).json);
    EXPECT_TRUE(std::get<ShowStatus>(both).follow);
    EXPECT_FALSE(std::get<ShowStatus>(parse({"status"})).follow);
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"status", "--yaml"})));
}

// A settings tab is optional and must match exactly. --autostart sets atLogin without settings and
// takes no argument.
TEST(CommandLine, SettingsAndLoginLaunchesAreLaunches) {
    struct Row {
        std::vector<std::string> arguments;
        std::optional<SettingsTab> tab;
    };
    for (const Row& row :
         {Row{{"settings"}, std::nullopt}, Row{{"settings", "general"}, SettingsTab::general},
          Row{{"settings", "agents"}, SettingsTab::agents},
          Row{{"settings", "about"}, SettingsTab::about}}) {
        SCOPED_TRACE(row.arguments.back());
        auto action = parse(row.arguments);
        ASSERT_TRUE(std::holds_alternative<Launch>(action));
        ASSERT_TRUE(std::get<Launch>(action).settings);
        EXPECT_EQ(std::get<Launch>(action).settings->tab, row.tab);
        EXPECT_FALSE(std::get<Launch>(action).atLogin);
    }
    auto login = parse({"--autostart"});
    ASSERT_TRUE(std::holds_alternative<Launch>(login));
    EXPECT_TRUE(std::get<Launch>(login).atLogin);
    EXPECT_FALSE(std::get<Launch>(login).settings);
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {"settings", "About"}, {"settings", "general", "now"}, {"--autostart", "x"}}) {
        EXPECT_TRUE(std::holds_alternative<UsageError>(parse(wrong)));
    }
}

// Help must contain each action title word for word, so renaming a title means updating this list.
TEST(CommandLine, HelpNamesEveryActionTitle) {
    const auto help = helpText();
    for (const char* title :
         {"Turn Logo On or Off", "Toggle Logo", "Set Logo Effect", "Set Logo Brightness", "open",
          "agents connect TOOL", "settings [TAB]"}) {
        EXPECT_NE(help.find(title), std::string::npos) << title;
    }
}

class CommandLineRun : public ::testing::Test {
  protected:
    // Both streams are emptied first, so each check sees only the output of its own run.
    int run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        return command_line::run(parse(arguments), out, err, services);
    }

    LocalNotificationCenter center;
    bool running = true;
    std::vector<std::string> urls;
    // The sender posts to center while running is true and otherwise hands a URL to the recorder,
    // so a test flips running to choose the path.
    CommandSender sender{{&center, [this] { return running; },
                          [this](const std::string& url, bool) { urls.push_back(url); }}};
    int flushes = 0;
    int announcements = 0;
    testing::FakeHookFileStore files;
    std::map<AgentTool, AgentActivity> activities;
    std::map<AgentTool, std::vector<std::string>> waitingHosts;
    // Designated initializers must follow the declaration order of Services's fields. readState
    // reads state when it is called, so a test may change state between runs.
    Services services{.sender = sender,
                      .flush = [this] { ++flushes; },
                      .hookFileStore = files,
                      .hookToolPath = [] { return std::filesystem::path("/opt/l/lumelo-hook"); },
                      .runningActivities = [this] { return activities; },
                      .runningWaitingHosts = [this] { return waitingHosts; },
                      .announceConnectionsChanged = [this] { ++announcements; },
                      .home = "/home/u",
                      .readState = [this] { return state; },
                      .notifications = nullptr,
                      .runUntilBusGone = {}};
    GlowState state{true, GlowEffect::pulse, 0.4};
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CommandLineRun, SendsThroughTheSenderAndFlushes) {
    EXPECT_EQ(run({"brightness", "250"}), 0);
    ASSERT_EQ(center.posts().size(), 1u);
    EXPECT_EQ(center.posts()[0].name, "com.quarnfield.lumelo.command.brightness.100");
    EXPECT_EQ(flushes, 1);
    running = false;
    EXPECT_EQ(run({"effect", "beacon"}), 0);
    EXPECT_EQ(urls, std::vector<std::string>{"lumelo://effect.beacon"});
    EXPECT_EQ(run({"nonsense"}), 2);
    EXPECT_FALSE(err.str().empty());
}

// Without a session bus every action once started another resident copy.
TEST_F(CommandLineRun, WithoutASessionBusAnActionSaysSoAndFails) {
    // Each action exits 1 with only the no-bus message on err, and neither posts nor opens a URL;
    // agents still exits 0.
    services.hasSessionBus = false;
    running = false;
    for (const char* action : {"on", "toggle", "open"}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(run({action}), 1);
        EXPECT_EQ(err.str(), std::string(command_line::noSessionBusMessage) + "\n");
    }
    EXPECT_TRUE(center.posts().empty());
    EXPECT_TRUE(urls.empty());
    EXPECT_EQ(run({"agents"}), 0);  // the agents' files need no bus
}

// Without any home folder `lumelo agents` once aborted; now it says why and
// everything else goes on.
// The status line of each agent, the first line of its entry.
std::vector<std::string> statusLines(const std::string& listing) {
    std::vector<std::string> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        // Indented lines are details under an agent; only unindented ones are status lines.
        if (!line.starts_with(" ")) {
            lines.push_back(line);
        }
    }
    return lines;
}

// With homeless set, every tool's status line says the home folder is missing, in allAgentTools
// order, and other actions still work.
TEST_F(CommandLineRun, WithoutAHomeFolderTheAgentsSaySo) {
    files.homeless = true;
    EXPECT_EQ(run({"agents"}), 0);
    const auto lines = statusLines(out.str());
    ASSERT_EQ(lines.size(), allAgentTools.size());
    for (std::size_t index = 0; index < lines.size(); ++index) {
        EXPECT_EQ(lines[index], std::string(displayName(allAgentTools[index])) +
                                    ": Lumelo can't find your home folder.");
    }
    EXPECT_EQ(run({"on"}), 0);
}

TEST_F(CommandLineRun, AgentsPrintsTheStatusLines) {
    // Installed means the configuration folder exists; the fake's folders don't.
    files.connected = {AgentTool::claude};
    // activities is what runningActivities returns; an entry here plays the running app's report
    // that Claude is working.
    activities = {{AgentTool::claude, AgentActivity::working}};
    EXPECT_EQ(run({"agents"}), 0);
    const auto lines = statusLines(out.str());
    ASSERT_EQ(lines.size(), allAgentTools.size());
    EXPECT_EQ(lines[0], "Claude Code: Connected · working");
    EXPECT_EQ(lines[1], "Codex: Not installed");
    EXPECT_EQ(lines[2], "OpenCode: Not installed");
}

// Enough to answer "why doesn't my light react?": the program, the trust,
// the last report the running application heard and its age, and for an
// agent that never says it waits, that it shows working and idle only.
TEST_F(CommandLineRun, AgentsTellWhatTheLightLastHeard) {
    // Codex is connected but untrusted, cursor is connected with no program on PATH, and claude is
    // found under home. Report ages are in seconds: 12 prints as "12 s ago" and 400 as "6 min
    // ago", since 400 / 60 rounds down to 6. Codex has no report, and cursor gets a note that its
    // light shows working or idle only.
    files.connected = {AgentTool::claude, AgentTool::codex, AgentTool::cursor};
    files.untrusted = {AgentTool::codex};
    services.findProgram = [](std::string_view name) {
        return name == "claude" ? std::filesystem::path("/home/u/.local/bin/claude")
                                : std::filesystem::path();
    };
    activities = {{AgentTool::claude, AgentActivity::needsYou}};
    services.runningLastReports = [] {
        return std::map<AgentTool, std::pair<std::string, long long>>{
            {AgentTool::claude, {"waiting", 12}}, {AgentTool::cursor, {"working", 400}}};
    };
    EXPECT_EQ(run({"agents"}), 0);
    const std::string listing = out.str();
    // With home set to /home/u, the claude path prints as ~/.local/bin/claude.
    for (const std::string expected : {
             "Claude Code: Connected · needs you\n"
             "  claude: ~/.local/bin/claude · last report: waiting, 12 s ago\n",
             "  codex: not found on PATH · not trusted · no report since Lumelo started\n",
             "  cursor-agent: not found on PATH · last report: working, 6 min ago\n"
             "  Cursor CLI tells Lumelo nothing when it waits for you, so the light shows it "
             "working or idle only.\n",
         }) {
        EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\nin\n" << listing;
    }

    out.str("");
    // An empty activity map is read as the app not running, and the detail line then says nothing
    // hears the program instead of giving a report.
    activities.clear();  // Lumelo isn't running
    EXPECT_EQ(run({"agents"}), 0);
    EXPECT_NE(out.str().find("  claude: ~/.local/bin/claude · Lumelo isn't running, so nothing "
                             "hears it\n"),
              std::string::npos);
}

// Builds a PATH with an empty first entry, a folder b holding only a directory named gemini, and a
// folder a holding a plain file and an executable script. Only the executable file is found:
// neither a directory nor a file without execute permission counts as a program, and a name
// containing a slash is not looked up. The process id in the folder name keeps concurrent runs
// apart.
TEST(AgentPrograms, AreFoundOnlyAsExecutableFilesOnThePath) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("lumelo-path-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b" / "gemini");  // a folder is no program
    std::ofstream(folder / "a" / "plain") << "";
    std::ofstream(folder / "a" / "qwen") << "#!/bin/sh\n";
    std::filesystem::permissions(folder / "a" / "qwen", std::filesystem::perms::owner_all);
    const std::string path = ":" + (folder / "b").string() + ":" + (folder / "a").string();
    EXPECT_EQ(programOnPath("qwen", path), folder / "a" / "qwen");
    EXPECT_EQ(programOnPath("plain", path), std::filesystem::path());
    EXPECT_EQ(programOnPath("gemini", path), std::filesystem::path());
    EXPECT_EQ(programOnPath("a/qwen", folder.string()), std::filesystem::path());
    // ageText changes units at whole thresholds: 119 stays in seconds, 7199 gives 119 min (7199 /
    // 60 rounded down), and 7200 is exactly 2 h.
    EXPECT_EQ(ageText(119), "119 s ago");
    EXPECT_EQ(ageText(7199), "119 min ago");
    EXPECT_EQ(ageText(7200), "2 h ago");
    std::filesystem::remove_all(folder);
}

// Sessions on other machines: `lumelo agents` and `lumelo status` say where
// one waits, whether or not this machine carries the tool's hooks.
TEST_F(CommandLineRun, AgentsAndStatusSayOnWhichHostASessionWaits) {
    // An empty host name means this machine. status merges Claude's hosts with Codex's and prints
    // them in name order, build before devbox. Codex is not connected, yet it still shows that it
    // needs you on build. When the only waiting host is this machine, status prints no host part
    // at all.
    files.connected = {AgentTool::claude};
    activities = {{AgentTool::claude, AgentActivity::needsYou},
                  {AgentTool::codex, AgentActivity::needsYou}};
    waitingHosts = {{AgentTool::claude, {"", "devbox"}}, {AgentTool::codex, {"build"}}};
    EXPECT_EQ(run({"agents"}), 0);
    const auto lines = statusLines(out.str());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Claude Code: Connected · needs you here and on devbox");
    EXPECT_EQ(lines[1], "Codex: Needs you on build");
    EXPECT_EQ(lines[2], "OpenCode: Not installed");
    out.str("");
    EXPECT_EQ(run({"status"}), 0);
    EXPECT_EQ(out.str(), "Pulse, 40% brightness · needs you here and on build and devbox\n");
    waitingHosts = {{AgentTool::claude, {""}}};  // only here: as before
    out.str("");
    EXPECT_EQ(run({"status"}), 0);
    EXPECT_EQ(out.str(), "Pulse, 40% brightness\n");
}

// A connect failure prints the store's message on err and exits 1. The announcement count reaches
// 2 after both runs, so the failing connect announced as well. The successful connect installs
// with the hookToolPath path and prints the tool's status line.
TEST_F(CommandLineRun, ConnectFailureIsPrintedWithAFailingStatus) {
    files.failures[AgentTool::claude] = "The file isn't a JSON object, so Lumelo left it alone.";
    EXPECT_EQ(run({"agents", "connect", "claude"}), 1);
    EXPECT_EQ(err.str(), "The file isn't a JSON object, so Lumelo left it alone.\n");
    files.failures.clear();
    EXPECT_EQ(run({"agents", "connect", "claude"}), 0);
    EXPECT_EQ(files.installedWith.at(AgentTool::claude), "/opt/l/lumelo-hook");
    EXPECT_EQ(out.str(), "Claude Code: Connected · idle\n");
    EXPECT_EQ(announcements, 2);
}

// An untrusted Codex connect prints the trust hint after the status line; with movesOthers set,
// disconnect prints the review notice after it.
TEST_F(CommandLineRun, CodexTellsHowToTrustItsHooksAndWhenTheirPlaceChanged) {
    files.untrusted = {AgentTool::codex};
    EXPECT_EQ(run({"agents", "connect", "codex"}), 0);
    EXPECT_EQ(out.str(), "Codex: Connected · not yet trusted in Codex\n" +
                             std::string(trustHint(AgentTool::codex)) + "\n");
    out.str("");
    files.untrusted.clear();
    EXPECT_EQ(run({"agents"}), 0);
    EXPECT_NE(out.str().find("Codex: Connected · idle\n"), std::string::npos);

    out.str("");
    files.movesOthers = {AgentTool::codex};
    EXPECT_EQ(run({"agents", "disconnect", "codex"}), 0);
    EXPECT_EQ(out.str(),
              "Codex: Not installed\n" + std::string(reviewNotice(AgentTool::codex)) + "\n");
}

// Codex has a failure set but is not connected, so it is never touched and its message never
// appears. Opencode's removal fails: it stays connected, the run exits 1, and every other tool is
// listed as Not installed. One announcement covers the run. A second run without failures
// disconnects opencode.
TEST_F(CommandLineRun, DisconnectAllTouchesOnlyConnectedToolsAndReportsEachFailure) {
    files.connected = {AgentTool::claude, AgentTool::opencode};
    files.failures[AgentTool::opencode] = "OpenCode's plug-in could not be removed.";
    files.failures[AgentTool::codex] = "Codex is not connected and must not be touched.";
    EXPECT_EQ(run({"agents", "disconnect", "--all"}), 1);
    EXPECT_EQ(files.connected, std::set<AgentTool>{AgentTool::opencode});
    EXPECT_EQ(err.str(), "OpenCode's plug-in could not be removed.\n");
    std::string all;
    for (AgentTool tool : allAgentTools) {
        if (tool != AgentTool::opencode) {
            all += std::string(displayName(tool)) + ": Not installed\n";
        }
    }
    EXPECT_EQ(out.str(), all);
    EXPECT_EQ(announcements, 1);

    files.failures.clear();
    EXPECT_EQ(run({"agents", "disconnect", "--all"}), 0);
    EXPECT_TRUE(files.connected.empty());
}

// Without notifications, status prints once. With them, runUntilBusGone plays the bus. The
// power-control reload prints Off; the reload of kind someone.else prints nothing; the widget
// reload prints the new Candle state. The kindless reload and the command post add no line, so
// there are three lines in all, and nothing more is printed after it returns. With follow but no
// center, the JSON state still prints once, yet the run exits 1 with an error.
TEST_F(CommandLineRun, StatusFollowsTheReloadsOfTheControlAndTheWidget) {
    EXPECT_EQ(run({"status"}), 0);
    EXPECT_EQ(out.str(), "Pulse, 40% brightness\n");

    services.notifications = &center;
    services.runUntilBusGone = [&] {
        state.isOn = false;
        center.post(bus::reloadControlsNotification,
                    {{"kind", std::string(bus::powerControlKind)}});
        state = {true, GlowEffect::candle, 0.8};
        center.post(bus::reloadTimelinesNotification, {{"kind", std::string("someone.else")}});
        center.post(bus::reloadTimelinesNotification, {{"kind", std::string(bus::widgetKind)}});
        center.post(bus::reloadControlsNotification);  // all kinds
        center.post("com.quarnfield.lumelo.command.off");
    };
    EXPECT_EQ(run({"status", "--follow"}), 0);
    EXPECT_EQ(out.str(), "Pulse, 40% brightness\nOff\nCandle, 80% brightness\n");
    // Nothing listens once the bus is gone.
    center.post(bus::reloadControlsNotification);
    EXPECT_EQ(out.str(), "Pulse, 40% brightness\nOff\nCandle, 80% brightness\n");

    services.notifications = nullptr;
    EXPECT_EQ(run({"status", "--follow", "--json"}), 1);
    EXPECT_EQ(
        out.str(),
        R"({"text":"On","alt":"on","tooltip":"Candle, 80% brightness","class":"on","percentage":80})"
        "\n");
    EXPECT_FALSE(err.str().empty());
}

// A failed connect stores its error and leaves the tool disconnected; the next successful call for
// that tool clears it. isConnected reads a kept set, so a change in the store shows only after
// refresh.
TEST(AgentConnections, KeepsTheLastErrorPerToolUntilASuccess) {
    testing::FakeHookFileStore files;
    AgentConnections connections(files, [] { return std::filesystem::path("/x/lumelo-hook"); });
    files.failures[AgentTool::codex] = "broken";
    connections.setConnected(AgentTool::codex, true);
    EXPECT_EQ(connections.errors().get().at(AgentTool::codex), "broken");
    EXPECT_FALSE(connections.isConnected(AgentTool::codex));
    files.failures.clear();
    connections.setConnected(AgentTool::codex, false);
    EXPECT_TRUE(connections.errors().get().empty());
    files.connected.insert(AgentTool::opencode);  // changed behind our back
    EXPECT_FALSE(connections.isConnected(AgentTool::opencode));
    connections.refresh();
    EXPECT_TRUE(connections.isConnected(AgentTool::opencode));
}

// Activity shows only for a connected tool. When the first flag is false, the second picks Not
// connected with the path over Not installed. A fifth argument replaces the activity with a trust
// note only for a connected, installed tool. waitingOn treats an empty host as here.
// abbreviatingHome accepts a home with or without a trailing slash, needs the match to end at a
// path separator, so /home/user2 is not under /home/u, and changes nothing when home is the root.
TEST(AgentConnections, StatusLinesAndTildePaths) {
    EXPECT_EQ(agentStatusLine(true, false, AgentActivity::needsYou, "x"), "Connected · needs you");
    EXPECT_EQ(agentStatusLine(true, true, AgentActivity::idle, "x"), "Connected · idle");
    EXPECT_EQ(agentStatusLine(false, true, AgentActivity::working, "~/.claude/settings.json"),
              "Not connected · ~/.claude/settings.json");
    EXPECT_EQ(agentStatusLine(false, false, AgentActivity::working, "x"), "Not installed");
    EXPECT_EQ(agentStatusLine(true, true, AgentActivity::idle, "x", "Codex"),
              "Connected · not yet trusted in Codex");
    EXPECT_EQ(agentStatusLine(false, true, AgentActivity::idle, "x", "Codex"), "Not connected · x");
    EXPECT_EQ(waitingOn({}), "");
    EXPECT_EQ(waitingOn({""}), "");
    EXPECT_EQ(waitingOn({"a"}), " on a");
    EXPECT_EQ(waitingOn({"", "a", "b", "c"}), " here and on a, b and c");
    EXPECT_EQ(abbreviatingHome("/home/u/.claude/settings.json", "/home/u"),
              "~/.claude/settings.json");
    EXPECT_EQ(abbreviatingHome("/home/u/.claude/settings.json", "/home/u/"),
              "~/.claude/settings.json");
    EXPECT_EQ(abbreviatingHome("/home/user2/x", "/home/u"), "/home/user2/x");
    EXPECT_EQ(abbreviatingHome("/etc/x", "/"), "/etc/x");
}

}  // namespace
}  // namespace lumelo

namespace lumelo {
namespace {

using namespace command_line;

class LightCommand : public CommandLineRun {
  protected:
    // Two LEDs are listed. While running, the app reports driving the logo LED, and
    // useLightInRunningApp records a name only then, returning whether it could hand the name
    // over.
    LightCommand() {
        leds.leds = {{"hid-led::blue", LedKind::usbLight}, {"tpacpi::lid_logo_dot", LedKind::logo}};
        services.lights = {&leds};
        services.defaults = &defaults;
        services.runningLight = [this] { return running ? std::optional(appLight) : std::nullopt; };
        services.useLightInRunningApp = [this](const std::string& name) {
            if (running) {
                sentToApp.push_back(name);
            }
            return running;
        };
    }

    MemoryLedLights leds;
    MemorySettingsStore defaults;
    LightChooser::Status appLight{"tpacpi::lid_logo_dot", ""};
    std::vector<std::string> sentToApp;
};

// light and light list both list; auto is UseLight with an empty name; use needs a non-empty name;
// extra or unknown words are refused.
TEST_F(LightCommand, ParsesItsForms) {
    EXPECT_TRUE(std::holds_alternative<ListLights>(parse({"light"})));
    EXPECT_TRUE(std::holds_alternative<ListLights>(parse({"light", "list"})));
    EXPECT_EQ(std::get<UseLight>(parse({"light", "auto"})).name, "");
    EXPECT_EQ(std::get<UseLight>(parse({"light", "use", "x::y"})).name, "x::y");
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {"light", "use"}, {"light", "use", ""}, {"light", "on"}, {"light", "auto", "x"}}) {
        EXPECT_TRUE(std::holds_alternative<UsageError>(parse(wrong)));
    }
}

// A star marks the saved choice: Automatic when no ledName is set, otherwise the named LED. Names
// are padded to one column before their kind. The last line names what the running app drives, or
// says that it isn't running.
TEST_F(LightCommand, ListsTheLightsTheChoiceAndWhatTheAppDrives) {
    EXPECT_EQ(run({"light"}), 0);
    EXPECT_EQ(out.str(),
              "* Automatic\n"
              "  hid-led::blue         USB light\n"
              "  tpacpi::lid_logo_dot  logo\n"
              "Controlling the logo light (tpacpi::lid_logo_dot)\n");
    running = false;
    defaults.setValue("ledName", std::string("hid-led::blue"));
    EXPECT_EQ(run({"light", "list"}), 0);
    EXPECT_EQ(out.str(),
              "  Automatic\n"
              "* hid-led::blue         USB light\n"
              "  tpacpi::lid_logo_dot  logo\n"
              "Lumelo is not running.\n");
}

// While the app runs, the name goes to it and the settings store is left alone. When it isn't
// running, the name is saved under ledName, and auto removes the key. An unknown name exits 2,
// lists the known names and writes nothing.
TEST_F(LightCommand, UseGoesToTheRunningAppElseIntoTheSettings) {
    EXPECT_EQ(run({"light", "use", "hid-led::blue"}), 0);
    EXPECT_EQ(sentToApp, std::vector<std::string>{"hid-led::blue"});
    EXPECT_FALSE(defaults.value("ledName")) << "the running app owns the settings file";
    EXPECT_EQ(out.str(), "Controlling the logo light (tpacpi::lid_logo_dot)\n");

    running = false;
    EXPECT_EQ(run({"light", "use", "hid-led::blue"}), 0);
    EXPECT_EQ(defaults.stringValue("ledName"), "hid-led::blue");
    EXPECT_EQ(out.str(), "Lumelo will use hid-led::blue when it starts.\n");
    EXPECT_EQ(run({"light", "auto"}), 0);
    EXPECT_FALSE(defaults.value("ledName"));

    EXPECT_EQ(run({"light", "use", "nothing::here"}), 2);
    EXPECT_EQ(err.str(),
              "There is no light named nothing::here. Lights: hid-led::blue, "
              "tpacpi::lid_logo_dot.\n");
    EXPECT_FALSE(defaults.value("ledName"));
}

// `lumelo remote` over an ssh that answers as a stand-in: the home folder
// asked for, every command it was given recorded.
class RemoteCommand : public CommandLineRun {
  protected:
    // Each test gets a fresh temporary home from mkdtemp, so ~/.ssh/config writes land there and
    // TearDown removes them. runProgram records every call with its input file, and returns answer
    // and sshStatus as the test sets them.
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lumelo-remote-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        services.home = home;
        services.agentsSocket = [] {
            return std::filesystem::path("/run/user/7/lumelo/agents.sock");
        };
        services.remoteHookToolPath = [this] { return home / "lumelo-hook"; };
        services.runProgram = [this](const std::vector<std::string>& arguments,
                                     const std::filesystem::path& input, std::string* output) {
            calls.push_back({arguments, input});
            if (output) {
                *output = answer;
            }
            return sshStatus;
        };
    }
    void TearDown() override { std::filesystem::remove_all(home); }

    struct Call {
        std::vector<std::string> arguments;
        std::filesystem::path input;
    };
    std::filesystem::path home;
    std::vector<Call> calls;
    std::string answer = "/home/me\n";
    int sshStatus = 0;
};

// ssh takes a bare host, refusing a user@ form, with an optional --write or --remove. install
// takes a host, with or without a user, and known tool names. A host word beginning with a dash is
// refused in both.
TEST_F(RemoteCommand, ParsesItsForms) {
    auto ssh = parse({"remote", "ssh", "devbox", "--write"});
    ASSERT_TRUE(std::holds_alternative<RemoteSsh>(ssh));
    EXPECT_EQ(std::get<RemoteSsh>(ssh).change, RemoteSsh::Change::write);
    auto install = parse({"remote", "install", "me@devbox", "codex", "claude"});
    ASSERT_TRUE(std::holds_alternative<RemoteInstall>(install));
    EXPECT_EQ(std::get<RemoteInstall>(install).tools,
              (std::vector<AgentTool>{AgentTool::codex, AgentTool::claude}));
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {"remote"},
             {"remote", "ssh"},
             {"remote", "ssh", "me@devbox"},  // a Host block names no user
             {"remote", "ssh", "-oProxyCommand=x"},
             {"remote", "ssh", "devbox", "--delete"},
             {"remote", "install", "-p2222"},
             {"remote", "install", "devbox", "vim"},
             {"remote", "copy", "devbox"}}) {
        SCOPED_TRACE(wrong.back());
        EXPECT_TRUE(std::holds_alternative<UsageError>(parse(wrong)));
    }
}

// The block pairs the remote socket path, built from the answer /home/me with its newline dropped
// and .lumelo/agents.sock appended, with the local agentsSocket. Showing asks ssh once and writes
// nothing. --write asks again and puts the block into the temporary config. --remove deletes the
// file, which held only that block, without running ssh.
TEST_F(RemoteCommand, SshShowsWritesAndRemovesTheBlockForTheRemoteHome) {
    const std::string block = ssh_host_block::text(
        "devbox", {"/home/me/.lumelo/agents.sock", "/run/user/7/lumelo/agents.sock"});
    EXPECT_EQ(run({"remote", "ssh", "devbox"}), 0);
    EXPECT_EQ(out.str(), block);
    ASSERT_EQ(calls.size(), 1u);
    // Asking must not take over the forward of a session that is open now.
    EXPECT_EQ(calls[0].arguments,
              (std::vector<std::string>{"ssh", "-T", "-o", "ClearAllForwardings=yes", "devbox",
                                        "printf '%s\\n' \"$HOME\""}));
    const auto config = home / ".ssh" / "config";
    EXPECT_FALSE(std::filesystem::exists(config));

    EXPECT_EQ(run({"remote", "ssh", "devbox", "--write"}), 0) << err.str();
    EXPECT_EQ(readFileIfPresent(config), block);
    EXPECT_NE(out.str().find("Added Lumelo's lines for devbox to ~/.ssh/config"), std::string::npos)
        << out.str();
    EXPECT_EQ(run({"remote", "ssh", "devbox", "--remove"}), 0);
    EXPECT_FALSE(std::filesystem::exists(config));
    EXPECT_EQ(calls.size(), 2u) << "removing asks the other machine nothing";
}

TEST_F(RemoteCommand, NothingIsWrittenWhenTheRemoteHomeOrTheSocketIsUnknown) {
    const auto config = home / ".ssh" / "config";
    // An ssh failure (255), an answer that is not a path, and a program that could not run (-1)
    // all end with the same message and exit 1.
    for (auto [status, answer] : {std::pair{255, ""}, {0, "fish: Unknown command\n"}, {-1, ""}}) {
        sshStatus = status;
        this->answer = answer;
        EXPECT_EQ(run({"remote", "ssh", "devbox", "--write"}), 1);
        EXPECT_NE(err.str().find("couldn't ask devbox for its home folder"), std::string::npos)
            << err.str();
    }
    sshStatus = 0;
    // An empty socket path means the local runtime folder is unknown, so the error names
    // XDG_RUNTIME_DIR and no config is written.
    services.agentsSocket = [] { return std::filesystem::path(); };
    EXPECT_EQ(run({"remote", "ssh", "devbox", "--write"}), 1);
    EXPECT_NE(err.str().find("XDG_RUNTIME_DIR"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(config));
}

// Install first needs the hook file at remoteHookToolPath; without it, the run fails before any
// ssh. With it, a single ssh gets the file as input, the target as its second-to-last argument and
// a shell command last. That command makes the .lumelo folder private and execs the hook with
// --connect and the tools in the order given. The next step is printed, and an ssh status of 255
// is reported on err with exit 1.
TEST_F(RemoteCommand, InstallFeedsTheHookToOneSshThatConnectsTheTools) {
    EXPECT_EQ(run({"remote", "install", "devbox"}), 1);
    EXPECT_NE(err.str().find("can't find the lumelo-hook"), std::string::npos);
    EXPECT_TRUE(calls.empty());

    std::ofstream(home / "lumelo-hook") << "#!/bin/sh\n";
    EXPECT_EQ(run({"remote", "install", "me@devbox", "claude", "codex"}), 0) << err.str();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].input, home / "lumelo-hook");
    const std::string& command = calls[0].arguments.back();
    EXPECT_EQ(calls[0].arguments[calls[0].arguments.size() - 2], "me@devbox");
    EXPECT_NE(command.find("mkdir -p -m 700 \"$HOME/.lumelo\""), std::string::npos) << command;
    EXPECT_TRUE(command.ends_with("exec \"$HOME/.local/bin/lumelo-hook\" --connect claude codex'"))
        << command;
    EXPECT_NE(out.str().find("Next: lumelo remote ssh me@devbox --write"), std::string::npos);

    sshStatus = 255;
    EXPECT_EQ(run({"remote", "install", "devbox"}), 1);
    EXPECT_NE(err.str().find("ssh exit status 255"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace lumelo

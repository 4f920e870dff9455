#include "CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "AgentConnections.h"
#include "Fakes.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/ports/MemoryLedLights.h"

namespace lumelo {
namespace {

using namespace command_line;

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
    EXPECT_TRUE(std::holds_alternative<ListAgents>(parse({"agents"})));
    auto set = parse({"agents", "disconnect", "codex"});
    ASSERT_TRUE(std::holds_alternative<SetAgent>(set));
    EXPECT_EQ(std::get<SetAgent>(set).tool, AgentTool::codex);
    EXPECT_FALSE(std::get<SetAgent>(set).connected);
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
    auto both = parse({"status", "--follow", "--json"});
    ASSERT_TRUE(std::holds_alternative<ShowStatus>(both));
    EXPECT_TRUE(std::get<ShowStatus>(both).json);
    EXPECT_TRUE(std::get<ShowStatus>(both).follow);
    EXPECT_FALSE(std::get<ShowStatus>(parse({"status"})).follow);
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"status", "--yaml"})));
}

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
    int run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        return command_line::run(parse(arguments), out, err, services);
    }

    LocalNotificationCenter center;
    bool running = true;
    std::vector<std::string> urls;
    CommandSender sender{{&center, [this] { return running; },
                          [this](const std::string& url, bool) { urls.push_back(url); }}};
    int flushes = 0;
    int announcements = 0;
    testing::FakeHookFileStore files;
    std::map<AgentTool, AgentActivity> activities;
    std::map<AgentTool, std::vector<std::string>> waitingHosts;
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
TEST_F(CommandLineRun, WithoutAHomeFolderTheAgentsSaySo) {
    files.homeless = true;
    EXPECT_EQ(run({"agents"}), 0);
    EXPECT_EQ(out.str(),
              "Claude Code: Lumelo can't find your home folder.\n"
              "Codex: Lumelo can't find your home folder.\n"
              "OpenCode: Lumelo can't find your home folder.\n");
    EXPECT_EQ(run({"on"}), 0);
}

TEST_F(CommandLineRun, AgentsPrintsTheStatusLines) {
    // Installed means the configuration folder exists; the fake's folders don't.
    files.connected = {AgentTool::claude};
    activities = {{AgentTool::claude, AgentActivity::working}};
    EXPECT_EQ(run({"agents"}), 0);
    EXPECT_EQ(out.str(),
              "Claude Code: Connected · working\n"
              "Codex: Not installed\n"
              "OpenCode: Not installed\n");
}

// Sessions on other machines: `lumelo agents` and `lumelo status` say where
// one waits, whether or not this machine carries the tool's hooks.
TEST_F(CommandLineRun, AgentsAndStatusSayOnWhichHostASessionWaits) {
    files.connected = {AgentTool::claude};
    activities = {{AgentTool::claude, AgentActivity::needsYou},
                  {AgentTool::codex, AgentActivity::needsYou}};
    waitingHosts = {{AgentTool::claude, {"", "devbox"}}, {AgentTool::codex, {"build"}}};
    EXPECT_EQ(run({"agents"}), 0);
    EXPECT_EQ(out.str(),
              "Claude Code: Connected · needs you here and on devbox\n"
              "Codex: Needs you on build\n"
              "OpenCode: Not installed\n");
    out.str("");
    EXPECT_EQ(run({"status"}), 0);
    EXPECT_EQ(out.str(), "Pulse, 40% brightness · needs you here and on build and devbox\n");
    waitingHosts = {{AgentTool::claude, {""}}};  // only here: as before
    out.str("");
    EXPECT_EQ(run({"status"}), 0);
    EXPECT_EQ(out.str(), "Pulse, 40% brightness\n");
}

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

TEST_F(CommandLineRun, DisconnectAllTouchesOnlyConnectedToolsAndReportsEachFailure) {
    files.connected = {AgentTool::claude, AgentTool::opencode};
    files.failures[AgentTool::opencode] = "OpenCode's plug-in could not be removed.";
    files.failures[AgentTool::codex] = "Codex is not connected and must not be touched.";
    EXPECT_EQ(run({"agents", "disconnect", "--all"}), 1);
    EXPECT_EQ(files.connected, std::set<AgentTool>{AgentTool::opencode});
    EXPECT_EQ(err.str(), "OpenCode's plug-in could not be removed.\n");
    EXPECT_EQ(out.str(), "Claude Code: Not installed\nCodex: Not installed\n");
    EXPECT_EQ(announcements, 1);

    files.failures.clear();
    EXPECT_EQ(run({"agents", "disconnect", "--all"}), 0);
    EXPECT_TRUE(files.connected.empty());
}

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

}  // namespace
}  // namespace lumelo

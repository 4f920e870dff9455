#include "CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "AgentConnections.h"
#include "Fakes.h"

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
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--help"})));
    EXPECT_TRUE(std::holds_alternative<ListAgents>(parse({"agents"})));
    auto set = parse({"agents", "disconnect", "codex"});
    ASSERT_TRUE(std::holds_alternative<SetAgent>(set));
    EXPECT_EQ(std::get<SetAgent>(set).tool, AgentTool::codex);
    EXPECT_FALSE(std::get<SetAgent>(set).connected);
    for (const auto& wrong : std::vector<std::vector<std::string>>{{"brightness", "4x"},
                                                                   {"brightness"},
                                                                   {"effect", "Candle"},
                                                                   {"on", "off"},
                                                                   {"dance"},
                                                                   {"agents", "connect", "vim"},
                                                                   {"agents", "connect"}}) {
        SCOPED_TRACE(wrong[0]);
        EXPECT_TRUE(std::holds_alternative<UsageError>(parse(wrong)));
    }
}

TEST(CommandLine, HelpNamesEveryActionTitle) {
    const auto help = helpText();
    for (const char* title : {"Turn Logo On or Off", "Toggle Logo", "Set Logo Effect",
                              "Set Logo Brightness", "open", "agents connect TOOL"}) {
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
    testing::FakeHookFiles files;
    std::map<AgentTool, AgentActivity> activities;
    Services services{.sender = sender,
                      .flush = [this] { ++flushes; },
                      .hookFiles = files,
                      .hookToolPath = [] { return std::filesystem::path("/opt/l/lumelo-hook"); },
                      .runningActivities = [this] { return activities; },
                      .announceConnectionsChanged = [this] { ++announcements; },
                      .home = "/home/u"};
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
    EXPECT_EQ(out.str(),
              "Codex: Connected · not yet trusted in Codex\n" + std::string(trustHint) + "\n");
    out.str("");
    files.untrusted.clear();
    EXPECT_EQ(run({"agents"}), 0);
    EXPECT_NE(out.str().find("Codex: Connected · idle\n"), std::string::npos);

    out.str("");
    files.movesOthers = {AgentTool::codex};
    EXPECT_EQ(run({"agents", "disconnect", "codex"}), 0);
    EXPECT_EQ(out.str(), "Codex: Not installed\n" + std::string(reviewNotice) + "\n");
}

TEST(AgentConnections, KeepsTheLastErrorPerToolUntilASuccess) {
    testing::FakeHookFiles files;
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
    EXPECT_EQ(agentStatusLine(true, true, AgentActivity::idle, "x", true),
              "Connected · not yet trusted in Codex");
    EXPECT_EQ(agentStatusLine(false, true, AgentActivity::idle, "x", true), "Not connected · x");
    EXPECT_EQ(abbreviatingHome("/home/u/.claude/settings.json", "/home/u"),
              "~/.claude/settings.json");
    EXPECT_EQ(abbreviatingHome("/home/u/.claude/settings.json", "/home/u/"),
              "~/.claude/settings.json");
    EXPECT_EQ(abbreviatingHome("/home/user2/x", "/home/u"), "/home/user2/x");
    EXPECT_EQ(abbreviatingHome("/etc/x", "/"), "/etc/x");
}

}  // namespace
}  // namespace lumelo

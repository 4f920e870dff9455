#include "AgentMonitor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lumelo/contract/BusNames.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

NotificationInfo report(const char* source, const char* state,
                        std::optional<const char*> session = std::nullopt) {
    NotificationInfo info{{"source", std::string(source)}, {"state", std::string(state)}};
    if (session) {
        info["session"] = std::string(*session);
    }
    return info;
}

class AgentMonitorTest : public ::testing::Test {
  protected:
    void post(const NotificationInfo& info) { center.post(bus::agentNotification, info); }

    VirtualScheduler scheduler{1000};
    LocalNotificationCenter center;
    std::vector<AgentActivity> changes;
    int refreshes = 0;
    AgentMonitor monitor{center, scheduler, scheduler.clock(),
                         [this](AgentActivity activity) { changes.push_back(activity); }};
    int observer = monitor.observeRefresh([this] { ++refreshes; });
};

TEST_F(AgentMonitorTest, AWorkingReportShowsPerToolAndOverall) {
    EXPECT_TRUE(monitor.perTool().empty());
    post(report("claude", "working", "a"));
    post(report("claude", "working", "b"));  // activity unchanged: no second callback
    EXPECT_EQ(monitor.activity().get(), AgentActivity::working);
    EXPECT_EQ(changes, std::vector<AgentActivity>{AgentActivity::working});
    AgentMonitor::PerTool expected;
    for (AgentTool tool : allAgentTools) {
        expected[tool] = AgentMonitor::ToolActivity{};
    }
    expected[AgentTool::claude].activity = AgentActivity::working;
    expected[AgentTool::claude].sessions = 2;
    EXPECT_EQ(monitor.perTool(), expected);
    // The last report of each tool heard from, and its age.
    scheduler.advanceBy(7);
    const auto last = monitor.lastReports();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last.at(AgentTool::claude).state, "working");
    EXPECT_DOUBLE_EQ(last.at(AgentTool::claude).ageS, 7);
}

TEST_F(AgentMonitorTest, MalformedNotificationsChangeNothing) {
    const NotificationInfo malformed[] = {
        {},
        {{"state", std::string("working")}},
        {{"source", std::string("claude")}},
        {{"source", std::string("claude")}, {"state", std::string("Working")}},
        {{"source", std::string("claude")}, {"state", std::string("idle")}},
        {{"source", std::int64_t(1)}, {"state", std::string("working")}},
        {{"source", std::string("claude")}, {"state", std::monostate{}}},
    };
    for (const auto& info : malformed) {
        post(info);
    }
    center.post("com.quarnfield.lumelo.agents", report("claude", "working"));
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(AgentMonitorTest, MissingOrUntypedSessionMeansDefault) {
    post(report("codex", "working"));
    auto untyped = report("codex", "waiting");
    untyped["session"] = std::int64_t(7);
    post(untyped);  // replaces the "default" session
    EXPECT_EQ(monitor.perTool().at(AgentTool::codex),
              (AgentMonitor::ToolActivity{AgentActivity::needsYou, 1, {""}}));
    post(report("codex", "ended", "default"));
    EXPECT_EQ(monitor.perTool().at(AgentTool::codex), (AgentMonitor::ToolActivity{}));
}

// `lumelo-hook not-an-agent waiting x` once made the light say "needs you"
// for five minutes while no agent showed it.
TEST_F(AgentMonitorTest, SourcesThatAreNoKnownToolAreIgnored) {
    for (const char* source : {"other", "Claude", "", "claude/x"}) {
        post(report(source, "waiting", "x"));
    }
    EXPECT_EQ(monitor.activity().get(), AgentActivity::idle);
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(changes.empty());
}

// Every notification refreshes; the refresh must not cost what all the
// sessions cost, or ten thousand of them take seconds to take in.
TEST_F(AgentMonitorTest, ManySessionsAreCountedAndLapse) {
    for (int i = 0; i < 10000; ++i) {
        post(report(i % 2 ? "claude" : "codex", i % 100 ? "working" : "waiting",
                    ("s" + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(monitor.perTool().at(AgentTool::claude),
              (AgentMonitor::ToolActivity{AgentActivity::working, 5000}));
    EXPECT_EQ(monitor.perTool().at(AgentTool::codex),
              (AgentMonitor::ToolActivity{AgentActivity::needsYou, 5000, {""}}));
    scheduler.advanceBy(300);
    EXPECT_EQ(monitor.perTool().at(AgentTool::codex),
              (AgentMonitor::ToolActivity{AgentActivity::working, 4900}));
    scheduler.advanceBy(600);
    EXPECT_EQ(monitor.activity().get(), AgentActivity::idle);
}

TEST_F(AgentMonitorTest, AWaitingSessionLapsesWithinOneTickAfterItsLifetime) {
    post(report("claude", "waiting", "s"));
    const double reportedAt = scheduler.now();
    scheduler.advanceTo(reportedAt + 299.9);
    EXPECT_EQ(monitor.activity().get(), AgentActivity::needsYou);
    scheduler.advanceTo(reportedAt + 315);
    EXPECT_EQ(monitor.activity().get(), AgentActivity::idle);
    EXPECT_EQ(changes, (std::vector<AgentActivity>{AgentActivity::needsYou, AgentActivity::idle}));
}

TEST_F(AgentMonitorTest, TicksEveryFifteenSecondsAndStopsWhenDestroyed) {
    scheduler.advanceBy(14.9);
    EXPECT_EQ(refreshes, 0);
    scheduler.advanceBy(0.1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(monitor.perTool().size(), allAgentTools.size());
    scheduler.advanceBy(30);
    EXPECT_EQ(refreshes, 3);

    auto other = std::make_unique<AgentMonitor>(center, scheduler, scheduler.clock(), nullptr);
    const auto pending = scheduler.pendingCount();
    other.reset();
    EXPECT_EQ(scheduler.pendingCount(), pending - 1);
    post(report("claude", "working"));  // the destroyed monitor no longer listens
}

// Follows nothing on disk: the test plays what the transcripts record.
class FakeTranscripts final : public TranscriptWatch {
  public:
    void follow(const std::string& session, const std::filesystem::path& path,
                std::function<void()> interrupted) override {
        followed[session] = {path, std::move(interrupted)};
    }
    void stop(const std::string& session) override { followed.erase(session); }

    std::map<std::string, std::pair<std::filesystem::path, std::function<void()>>> followed;
};

class TranscriptFollowing : public AgentMonitorTest {
  protected:
    void post(const char* source, const char* state, const char* session,
              std::optional<const char*> transcript = std::nullopt) {
        auto info = report(source, state, session);
        if (transcript) {
            info["transcript"] = std::string(*transcript);
        }
        center.post(bus::agentNotification, info);
    }

    FakeTranscripts transcripts;
    AgentMonitor claude{center, scheduler, scheduler.clock(), nullptr, &transcripts};
};

TEST_F(TranscriptFollowing, AnInterruptionInTheTranscriptEndsTheTurn) {
    post("claude", "working", "s", "/h/.claude/projects/p/s.jsonl");
    ASSERT_TRUE(transcripts.followed.contains("s"));
    EXPECT_EQ(transcripts.followed["s"].first, "/h/.claude/projects/p/s.jsonl");

    const auto interrupted = transcripts.followed["s"].second;
    interrupted();  // Esc: Claude Code runs no hook
    EXPECT_EQ(claude.perTool().at(AgentTool::claude).activity, AgentActivity::needsYou);
    EXPECT_FALSE(transcripts.followed.contains("s"));
}

TEST_F(TranscriptFollowing, FollowsOnlyWorkingClaudeSessionsThatNamedTheirTranscript) {
    post("claude", "working", "a", "/t/a.jsonl");
    post("claude", "working", "a");  // keeps following what it was told
    post("claude", "working", "b");  // without a transcript: nothing to follow
    post("codex", "working", "c", "/t/c.jsonl");
    EXPECT_EQ(transcripts.followed.size(), 1u);
    EXPECT_TRUE(transcripts.followed.contains("a"));

    post("claude", "waiting", "a", "/t/a.jsonl");  // a hook ended the turn
    EXPECT_TRUE(transcripts.followed.empty());
    post("claude", "working", "a", "/t/a.jsonl");
    post("claude", "ended", "a");
    EXPECT_TRUE(transcripts.followed.empty());
}

// Thousands of sessions that name a transcript once took minutes: each
// notification looked at every followed session. Only the newest are
// followed; every session still counts, a waiting one above all.
TEST_F(TranscriptFollowing, FollowsTheNewestSessionsOnlyAndCountsThemAll) {
    const int sessions = 3000;
    post("claude", "waiting", "old");
    for (int i = 0; i < sessions; ++i) {
        const auto id = "s" + std::to_string(i);
        const auto path = "/t/" + id + ".jsonl";
        post("claude", "working", id.c_str(), path.c_str());
        ASSERT_LE(transcripts.followed.size(), AgentMonitor::maxFollowedTranscripts);
    }
    EXPECT_TRUE(transcripts.followed.contains("s" + std::to_string(sessions - 1)));
    EXPECT_FALSE(transcripts.followed.contains("s0"));
    EXPECT_EQ(claude.perTool().at(AgentTool::claude),
              (AgentMonitor::ToolActivity{AgentActivity::needsYou, sessions + 1, {""}}));

    // A session let go is followed again when it names its transcript anew.
    post("claude", "working", "s0", "/t/s0.jsonl");
    EXPECT_TRUE(transcripts.followed.contains("s0"));
    EXPECT_EQ(transcripts.followed.size(), AgentMonitor::maxFollowedTranscripts);
    scheduler.advanceBy(AgentTracker::workingTimeoutS + AgentMonitor::refreshIntervalS);
    EXPECT_TRUE(transcripts.followed.empty());
    EXPECT_EQ(claude.activity().get(), AgentActivity::idle);
}

// A lost `ended` (a hook killed, a bus too busy) no longer keeps the light
// working for a quarter of an hour: the session ends at the first tick after
// the agent that named itself is gone.
TEST(AgentMonitorAgents, ASessionWhoseAgentIsGoneEndsAtTheNextTick) {
    VirtualScheduler scheduler{1000};
    LocalNotificationCenter center;
    std::set<std::string> gone;
    int asked = 0;
    AgentMonitor monitor{
        center, scheduler, scheduler.clock(), nullptr, nullptr, [&](const std::string& agent) {
            ++asked;
            return gone.contains(agent);
        }};
    auto post = [&](const char* state, const char* session, std::optional<const char*> agent) {
        auto info = report("claude", state, session);
        if (agent) {
            info["agentProcess"] = std::string(*agent);
        }
        center.post(bus::agentNotification, info);
    };
    post("working", "a", "11 5 7");
    post("waiting", "b", "12 5 7");
    post("working", "c", std::nullopt);  // names no agent: lasts its lifetime
    post("working", "d", "14 5 7");
    post("ended", "d", "14 5 7");                        // ended as it should
    post("working", "e", std::string(80, '1').c_str());  // not an agent's text
    EXPECT_EQ(asked, 0);                                 // nothing is checked between ticks
    gone = {"11 5 7", "12 5 7", "14 5 7", std::string(80, '1')};
    scheduler.advanceBy(AgentMonitor::refreshIntervalS);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(monitor.perTool().at(AgentTool::claude),
              (AgentMonitor::ToolActivity{AgentActivity::working, 2}));

    // The same session's agent alive again (a resumed session) counts anew.
    post("waiting", "a", "21 6 7");
    scheduler.advanceBy(AgentMonitor::refreshIntervalS);
    EXPECT_EQ(monitor.activity().get(), AgentActivity::needsYou);
    post("ended", "c", std::nullopt);
    post("ended", "e", std::nullopt);
    gone.insert("21 6 7");
    scheduler.advanceBy(AgentMonitor::refreshIntervalS);
    EXPECT_EQ(monitor.activity().get(), AgentActivity::idle);
}

// Sessions of other machines (the agents socket) are keyed by their host,
// and what they name is of their machine: neither followed nor checked.
TEST_F(TranscriptFollowing, SessionsOnOtherHostsAreKeptApartAndNothingTheyNameIsUsed) {
    auto remote = [](const char* state, const char* host) {
        auto info = report("claude", state, "s");
        info["host"] = std::string(host);
        info["transcript"] = std::string("/t/s.jsonl");
        info["agentProcess"] = std::string("11 5 7");
        return info;
    };
    post("claude", "working", "s");
    center.post(bus::agentNotification, remote("waiting", "devbox"));
    center.post(bus::agentNotification, remote("working", "build"));
    EXPECT_TRUE(transcripts.followed.empty());
    EXPECT_EQ(claude.perTool().at(AgentTool::claude),
              (AgentMonitor::ToolActivity{AgentActivity::needsYou, 3, {"devbox"}}));
    center.post(bus::agentNotification, remote("ended", "devbox"));
    EXPECT_EQ(claude.perTool().at(AgentTool::claude),
              (AgentMonitor::ToolActivity{AgentActivity::working, 2, {}}));
}

TEST_F(TranscriptFollowing, StopsFollowingASessionThatLapsed) {
    post("claude", "working", "a", "/t/a.jsonl");
    scheduler.advanceBy(AgentTracker::workingTimeoutS + AgentMonitor::refreshIntervalS);
    EXPECT_TRUE(transcripts.followed.empty());
}

// The tray and the desktop notification say who waits and where: a session
// keeps its place in line while it waits, and goes back to its end when it
// waits again after working.
TEST_F(AgentMonitorTest, WaitingSessionsInTheOrderTheyBeganToWaitWithTheirProjects) {
    auto inProject = [](NotificationInfo info, const char* project) {
        info["project"] = std::string(project);
        return info;
    };
    using Wait = AgentMonitor::Wait;
    post(inProject(report("claude", "working", "a"), "/src/app"));
    post(report("claude", "waiting", "a"));  // the project named before still holds
    post(inProject(report("codex", "waiting", "b"), "/src/lib"));
    post(inProject(report("claude", "waiting", "a"), "/src/app"));  // already waiting
    EXPECT_EQ(monitor.waits(), (std::vector<Wait>{{AgentTool::claude, "a", "/src/app", 1},
                                                  {AgentTool::codex, "b", "/src/lib", 2}}));

    post(report("claude", "working", "a"));
    post(report("claude", "waiting", "a"));
    post(report("opencode", "waiting"));
    EXPECT_EQ(monitor.waits(), (std::vector<Wait>{{AgentTool::codex, "b", "/src/lib", 2},
                                                  {AgentTool::claude, "a", "/src/app", 3},
                                                  {AgentTool::opencode, "default", "", 4}}));

    post(report("codex", "ended", "b"));
    scheduler.advanceBy(AgentTracker::waitingTimeoutS + AgentMonitor::refreshIntervalS);
    EXPECT_TRUE(monitor.waits().empty()) << "ended and lapsed sessions wait no more";
}

}  // namespace
}  // namespace lumelo

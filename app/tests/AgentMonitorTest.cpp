#include "AgentMonitor.h"

#include <gtest/gtest.h>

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
    const AgentMonitor::PerTool expected = {
        {AgentTool::claude, {AgentActivity::working, 2}},
        {AgentTool::codex, {AgentActivity::idle, 0}},
        {AgentTool::opencode, {AgentActivity::idle, 0}},
    };
    EXPECT_EQ(monitor.perTool(), expected);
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
              (AgentMonitor::ToolActivity{AgentActivity::needsYou, 1}));
    post(report("codex", "ended", "default"));
    EXPECT_EQ(monitor.perTool().at(AgentTool::codex), (AgentMonitor::ToolActivity{}));
}

TEST_F(AgentMonitorTest, UnknownSourcesCountOnlyOverall) {
    post(report("other", "waiting", "x"));
    EXPECT_EQ(monitor.activity().get(), AgentActivity::needsYou);
    for (const auto& [tool, entry] : monitor.perTool()) {
        EXPECT_EQ(entry, AgentMonitor::ToolActivity{});
    }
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
    EXPECT_EQ(monitor.perTool().size(), 3u);
    scheduler.advanceBy(30);
    EXPECT_EQ(refreshes, 3);

    auto other = std::make_unique<AgentMonitor>(center, scheduler, scheduler.clock(), nullptr);
    const auto pending = scheduler.pendingCount();
    other.reset();
    EXPECT_EQ(scheduler.pendingCount(), pending - 1);
    post(report("claude", "working"));  // the destroyed monitor no longer listens
}

}  // namespace
}  // namespace lumelo

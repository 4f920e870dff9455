#include "lumelo/agents/AgentTracker.h"

#include <gtest/gtest.h>

namespace lumelo {
namespace {

using Report = AgentTracker::Report;

TEST(AgentTracker, FreshTrackerIsIdle) {
    AgentTracker tracker;
    EXPECT_EQ(tracker.activity(0), AgentActivity::idle);
    EXPECT_EQ(tracker.activity(0, "claude"), AgentActivity::idle);
    EXPECT_EQ(tracker.sessionCount("claude", 0), 0);
}

TEST(AgentTracker, SessionsLapseStrictlyAfterTheirLifetime) {
    struct Row {
        const char* name;
        std::vector<std::pair<Report, double>> records;
        double askedAtS;
        AgentActivity expected;
    };
    const Row rows[] = {
        {"waiting just inside", {{Report::waiting, 100}}, 399.9, AgentActivity::needsYou},
        {"waiting at its limit", {{Report::waiting, 100}}, 400, AgentActivity::idle},
        {"working just inside", {{Report::working, 100}}, 999.999, AgentActivity::working},
        {"working at its limit", {{Report::working, 100}}, 1000, AgentActivity::idle},
        {"a repeat refreshes",
         {{Report::waiting, 100}, {Report::waiting, 250}},
         549.9,
         AgentActivity::needsYou},
        {"refreshed, then lapsed",
         {{Report::waiting, 100}, {Report::waiting, 250}},
         550,
         AgentActivity::idle},
        {"working replaces waiting",
         {{Report::waiting, 100}, {Report::working, 200}},
         800,
         AgentActivity::working},
        {"ended removes at once",
         {{Report::working, 100}, {Report::ended, 101}},
         102,
         AgentActivity::idle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AgentTracker tracker;
        for (auto [report, atS] : row.records) {
            tracker.record(report, "claude", "s1", atS);
        }
        EXPECT_EQ(tracker.activity(row.askedAtS), row.expected);
        EXPECT_EQ(tracker.activity(row.askedAtS, "claude"), row.expected);
        EXPECT_EQ(tracker.sessionCount("claude", row.askedAtS),
                  row.expected == AgentActivity::idle ? 0 : 1);
    }
}

TEST(AgentTracker, WaitingOutweighsAnyNumberWorking) {
    AgentTracker tracker;
    tracker.record(Report::working, "claude", "a", 10);
    tracker.record(Report::working, "claude", "b", 10);
    tracker.record(Report::waiting, "codex", "c", 10);

    EXPECT_EQ(tracker.activity(20), AgentActivity::needsYou);
    EXPECT_EQ(tracker.activity(20, "claude"), AgentActivity::working);
    EXPECT_EQ(tracker.activity(20, "codex"), AgentActivity::needsYou);
    EXPECT_EQ(tracker.activity(20, "opencode"), AgentActivity::idle);
    EXPECT_EQ(tracker.sessionCount("claude", 20), 2);
    // The waiting session lapses first; the working ones still count.
    EXPECT_EQ(tracker.activity(400), AgentActivity::working);
}

TEST(AgentTracker, SessionsAreKeptApartBySource) {
    AgentTracker tracker;
    tracker.record(Report::working, "claude", "a", 0);
    tracker.record(Report::waiting, "codex", "a", 0);
    // Joined with a slash these two would read the same.
    tracker.record(Report::working, "x/y", "z", 0);
    tracker.record(Report::working, "x", "y/z", 0);

    EXPECT_EQ(tracker.sessionCount("claude", 1), 1);
    EXPECT_EQ(tracker.sessionCount("codex", 1), 1);
    EXPECT_EQ(tracker.sessionCount("x/y", 1), 1);
    EXPECT_EQ(tracker.sessionCount("x", 1), 1);

    EXPECT_EQ(tracker.report("claude", "a", 1), Report::working);
    EXPECT_EQ(tracker.report("codex", "a", 1), Report::waiting);
    EXPECT_EQ(tracker.report("x", "z", 1), std::nullopt);
    EXPECT_EQ(tracker.report("codex", "a", AgentTracker::waitingTimeout), std::nullopt);

    tracker.record(Report::ended, "codex", "a", 2);
    EXPECT_EQ(tracker.report("codex", "a", 2), std::nullopt);
    EXPECT_EQ(tracker.sessionCount("claude", 3), 1);
    EXPECT_EQ(tracker.sessionCount("codex", 3), 0);
    tracker.record(Report::ended, "gemini", "never-seen", 3);
    EXPECT_EQ(tracker.activity(4), AgentActivity::working);
}

TEST(AgentTracker, PruneForgetsWhatActivityOnlyIgnores) {
    AgentTracker tracker;
    tracker.record(Report::working, "claude", "old", 0);
    tracker.record(Report::waiting, "claude", "new", 800);

    // At 950 the first is stale: ignored, yet still held, as a question
    // about an earlier moment shows.
    EXPECT_EQ(tracker.sessionCount("claude", 950), 1);
    EXPECT_EQ(tracker.sessionCount("claude", 500), 2);

    tracker.prune(950);
    EXPECT_EQ(tracker.sessionCount("claude", 950), 1);
    EXPECT_EQ(tracker.sessionCount("claude", 500), 1);
    tracker.prune(1100);
    EXPECT_EQ(tracker.sessionCount("claude", 900), 0);
}

TEST(AgentTracker, ReportWordsRoundTrip) {
    for (auto report : {Report::working, Report::waiting, Report::ended}) {
        EXPECT_EQ(agentReportFromString(toString(report)), report);
    }
    EXPECT_FALSE(agentReportFromString("Working"));
    EXPECT_FALSE(agentReportFromString(""));
}

}  // namespace
}  // namespace lumelo

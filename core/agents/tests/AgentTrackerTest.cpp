/*
 * Tests for AgentTracker, which collects working, waiting and ended reports keyed by source, host
 * and session, each stamped with a time in seconds. At a given moment it answers how many sessions
 * of a source are live, the overall activity, a session's last report, and which hosts have
 * waiting sessions. A waiting report lapses 300 s after it is made and a working one after 900 s,
 * strictly, so at exactly that age the report no longer counts. Queries ignore lapsed sessions,
 * while prune forgets them and returns their keys. The last test checks the tracker against a
 * brute-force map fed the same random reports.
 */
#include "lumelo/agents/AgentTracker.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace lumelo {
namespace {

using Report = AgentTracker::Report;

TEST(AgentTracker, FreshTrackerIsIdle) {
    AgentTracker tracker;
    // With no reports, both the overall and the per-source activity are idle.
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
    // The rows show the strict test: a session counts while its age is below the limit. For
    // example, a waiting report at 100 is still live at 399.9 (age 299.9) but not at 400 (age
    // 300).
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
            // Every row uses one session, so each record replaces its report and its time.
            tracker.record(report, "claude", "s1", atS);
        }
        EXPECT_EQ(tracker.activity(row.askedAtS), row.expected);
        EXPECT_EQ(tracker.activity(row.askedAtS, "claude"), row.expected);
        // A live session counts as exactly one, whatever its report.
        EXPECT_EQ(tracker.sessionCount("claude", row.askedAtS),
                  row.expected == AgentActivity::idle ? 0 : 1);
    }
}

TEST(AgentTracker, WaitingOutweighsAnyNumberWorking) {
    AgentTracker tracker;
    tracker.record(Report::working, "claude", "a", 10);
    tracker.record(Report::working, "claude", "b", 10);
    tracker.record(Report::waiting, "codex", "c", 10);

    // Any live waiting session makes the overall answer needsYou, however many sessions are
    // working.
    EXPECT_EQ(tracker.activity(20), AgentActivity::needsYou);
    // A per-source query looks only at that source's sessions.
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
    // Session z belongs to source x/y, not to x, so asking for x with z finds nothing.
    EXPECT_EQ(tracker.report("x", "z", 1), std::nullopt);
    // waitingTimeoutS after a report made at 0 is exactly the lapse point, so the report no longer
    // answers.
    EXPECT_EQ(tracker.report("codex", "a", AgentTracker::waitingTimeoutS), std::nullopt);

    tracker.record(Report::ended, "codex", "a", 2);
    EXPECT_EQ(tracker.report("codex", "a", 2), std::nullopt);
    EXPECT_EQ(tracker.sessionCount("claude", 3), 1);
    EXPECT_EQ(tracker.sessionCount("codex", 3), 0);
    // Ending a session that was never recorded changes nothing.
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

    // prune(950) drops the working session from 0, which lapsed at 900. The waiting session from
    // 800 stays until 1100.
    tracker.prune(950);
    EXPECT_EQ(tracker.sessionCount("claude", 950), 1);
    EXPECT_EQ(tracker.sessionCount("claude", 500), 1);
    // At 1100 the waiting session from 800 is exactly 300 s old, so it is forgotten.
    tracker.prune(1100);
    EXPECT_EQ(tracker.sessionCount("claude", 900), 0);
}

// Two machines may hand out the same session identifier: each host's
// session is its own, and the hosts of waiting sessions lapse with them.
TEST(AgentTracker, SessionsOfTwoHostsStayApart) {
    AgentTracker tracker;
    tracker.record(Report::working, "claude", "s1", 0);
    // The same source and session under host devbox form a second session, apart from the one
    // recorded with no host.
    tracker.record(Report::waiting, "claude", "s1", 10, "devbox");
    tracker.record(Report::waiting, "codex", "s2", 100, "build");
    EXPECT_EQ(tracker.sessionCount("claude", 20), 2);
    EXPECT_EQ(tracker.report("claude", "s1", 20), Report::working);
    EXPECT_EQ(tracker.report("claude", "s1", 20, "devbox"), Report::waiting);
    EXPECT_EQ(tracker.waitingHosts(20, "claude"), std::vector<std::string>{"devbox"});
    // Hosts come back in sorted order, not recording order: devbox was recorded before build.
    EXPECT_EQ(tracker.waitingHosts(200), (std::vector<std::string>{"build", "devbox"}));

    // The hostless s1 turns from working to waiting, so the empty host joins the list.
    tracker.record(Report::waiting, "claude", "s1", 30);
    EXPECT_EQ(tracker.waitingHosts(40, "claude"), (std::vector<std::string>{"", "devbox"}));
    // devbox's waiting lapsed at 310: ignored before it is pruned, then pruned.
    EXPECT_EQ(tracker.waitingHosts(320), (std::vector<std::string>{"", "build"}));
    const auto forgotten = tracker.prune(320);
    // Only devbox's session is forgotten. The hostless s1, refreshed at 30, and build's session
    // from 100 are both still live at 320.
    EXPECT_EQ(forgotten, std::vector<AgentTracker::SessionKey>({{"claude", "devbox", "s1"}}));

    tracker.record(Report::ended, "claude", "s1", 325, "build");  // another host's: no change
    tracker.record(Report::ended, "codex", "s2", 325, "build");
    // Once build's session has ended, only the hostless waiting session remains.
    EXPECT_EQ(tracker.waitingHosts(325), std::vector<std::string>{""});
}

// The tracker keeps counts and an expiry order to answer without visiting
// every session; a plain map that is searched in full must agree with it.
TEST(AgentTracker, AgreesWithAFullSearchOverRandomReports) {
    struct Plain {
        Report report;
        double at;
    };
    // Reference lifetimes of 300 s for waiting and 900 s otherwise, using the same strict
    // comparison as the tracker.
    auto live = [](const Plain& s, double now) {
        return now - s.at < (s.report == Report::waiting ? 300.0 : 900.0);
    };
    std::map<std::pair<std::string, std::string>, Plain> plain;
    AgentTracker tracker;
    // A fixed seed makes any failure repeat.
    std::mt19937 random(7);
    const char* sources[] = {"claude", "codex", "opencode"};
    double now = 1000;
    for (int step = 0; step < 5000; ++step) {
        now += std::uniform_real_distribution<double>(0, 40)(random);
        const std::string source = sources[random() % 3];
        const std::string session = "s" + std::to_string(random() % 40);
        // A random Report among the three handled values. Ended reports erase from the reference
        // map, as they do from the tracker.
        const auto report = static_cast<Report>(random() % 3);
        tracker.record(report, source, session, now);
        if (report == Report::ended) {
            plain.erase({source, session});
        } else {
            plain[{source, session}] = {report, now};
        }
        // Both stores are pruned every seventh step, and the tracker must agree with the reference
        // whether or not it was just pruned.
        if (step % 7 == 0) {
            tracker.prune(now);
            std::erase_if(plain, [&](const auto& e) { return !live(e.second, now); });
        }
        // Questions range from 50 s before now to 400 s after, crossing both lapse points. Asking
        // before now, just after a prune, requires the tracker to have forgotten exactly what the
        // reference forgot.
        const double asked = now + std::uniform_real_distribution<double>(-50, 400)(random);
        for (const char* s : sources) {
            int count = 0;
            bool waiting = false;
            for (const auto& [key, value] : plain) {
                if (key.first == s && live(value, asked)) {
                    ++count;
                    waiting = waiting || value.report == Report::waiting;
                }
            }
            ASSERT_EQ(tracker.sessionCount(s, asked), count) << step;
            // Expected activity follows the tracker's priority: any waiting session gives
            // needsYou, otherwise any live session gives working, and otherwise idle.
            ASSERT_EQ(tracker.activity(asked, s), waiting     ? AgentActivity::needsYou
                                                  : count > 0 ? AgentActivity::working
                                                              : AgentActivity::idle)
                << step;
        }
    }
}

TEST(AgentTracker, ReportWordsRoundTrip) {
    for (auto report : {Report::working, Report::waiting, Report::ended}) {
        // Each report's word reads back as the same report.
        EXPECT_EQ(agent_wire::reportFromString(toString(report)), report);
    }
    // Matching is case-sensitive, and empty text gives no report.
    EXPECT_FALSE(agent_wire::reportFromString("Working"));
    EXPECT_FALSE(agent_wire::reportFromString(""));
}

}  // namespace
}  // namespace lumelo

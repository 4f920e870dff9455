#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/agents/AgentTool.h"
#include "lumelo/agents/AgentTracker.h"
#include "lumelo/ports/NotificationCenter.h"
#include "lumelo/ports/TranscriptWatch.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Observable.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// Hears the hook tool's agent notifications, keeps the sessions in an
// AgentTracker and publishes the overall activity and a per-tool summary.
// Refreshes after every accepted notification and every 15 s, so sessions
// lapse without any new event. Main thread only.
class AgentMonitor {
  public:
    struct ToolActivity {
        AgentActivity activity = AgentActivity::idle;
        int sessions = 0;
        // The machines where one of the tool's sessions waits for the user,
        // sorted; "" stands for this one.
        std::vector<std::string> waitingHosts;
        friend bool operator==(const ToolActivity&, const ToolActivity&) = default;
    };
    using PerTool = std::map<AgentTool, ToolActivity>;
    // A session that waits for the user.
    struct Wait {
        AgentTool tool;
        std::string session;
        std::string project;  // the folder its agent works in; empty when unknown
        // Counts up each time a session begins to wait: a larger one began later.
        std::uint64_t order = 0;
        friend bool operator==(const Wait&, const Wait&) = default;
    };

    static constexpr double refreshIntervalS = 15.0;
    // Transcripts followed at once: a few sessions work side by side, and
    // each one followed costs a watch; beyond it the session followed the
    // longest is let go (it still counts, only an interruption goes unseen).
    static constexpr std::size_t maxFollowedTranscripts = 64;

    // Starts listening and ticking at once; no refresh runs until the first
    // notification or tick. `onChange` hears every change of activity().
    // With `transcripts`, the transcript of a working session of a tool with a
    // SessionTranscript (Claude Code) is followed, and an interrupted turn
    // recorded there counts as waiting.
    // With `agentGone`, a session whose event named its agent's process
    // (agent_wire::agentProcessKey) ends at the first tick after that process
    // is gone, as if its lost `ended` had arrived; asked only at the ticks.
    using AgentGone = std::function<bool(const std::string& agentProcess)>;
    AgentMonitor(NotificationCenter& notifications, Scheduler& scheduler, Clock clock,
                 std::function<void(AgentActivity)> onChange,
                 TranscriptWatch* transcripts = nullptr, AgentGone agentGone = nullptr);
    ~AgentMonitor();

    AgentMonitor(const AgentMonitor&) = delete;
    AgentMonitor& operator=(const AgentMonitor&) = delete;

    const Observable<AgentActivity>& activity() const { return activity_; }
    // Empty until the first refresh, then one entry per tool.
    const PerTool& perTool() const { return perTool_; }

    // The last report accepted from each tool: its state word and how many
    // seconds ago it arrived. Tools not heard from since the start are absent.
    struct LastReport {
        std::string state;
        double ageS = 0;
    };
    std::map<AgentTool, LastReport> lastReports() const;
    // The sessions waiting for the user as of the last refresh, the one that
    // began waiting first first.
    const std::vector<Wait>& waits() const { return waits_; }
    // Called after every refresh (perTool() is stored even when unchanged).
    int observeRefresh(std::function<void()> observer);
    void unobserveRefresh(int id);

    // Handles one agent notification's user info; malformed ones, and those
    // from a source that is not one of the known tools, are ignored. One
    // with a non-empty agent_wire::hostKey is a session on another machine
    // (from the agents socket): keyed by that host as well, and nothing it
    // names (a transcript, a process) is looked at here.
    void receive(const NotificationInfo& info);
    void refresh();

  private:
    void tick();
    void followTranscript(AgentTool tool, const std::string& session, AgentTracker::Report report,
                          const std::string* transcript);
    void interrupted(AgentTool tool, const std::string& session);
    void unfollow(const std::string& session);
    void endSessionsOfGoneAgents();
    void noteReport(const std::string& source, const std::string& session,
                    AgentTracker::Report report);

    NotificationCenter& notifications_;
    Scheduler& scheduler_;
    Clock clock_;
    std::function<void(AgentActivity)> onChange_;
    AgentTracker tracker_;
    Observable<AgentActivity> activity_{AgentActivity::idle};
    PerTool perTool_;
    std::vector<std::pair<int, std::function<void()>>> refreshObservers_;
    int lastObserverId_ = 0;
    NotificationCenter::ObserverId observer_ = 0;
    Scheduler::TimerId timer_ = 0;
    TranscriptWatch* transcripts_;
    // Sessions whose transcript is followed, of tools whose profile has a
    // SessionTranscript (Claude Code), with when each began to be followed
    // (a count); and the same by that count, oldest first.
    struct Followed {
        AgentTool tool;
        std::uint64_t order;
    };
    std::map<std::string, Followed> followed_;
    std::map<std::uint64_t, std::string> followOrder_;
    std::uint64_t follows_ = 0;
    AgentGone agentGone_;
    // The agent process of each session that named one, by (source, session).
    std::map<std::pair<std::string, std::string>, std::string> agentProcesses_;
    // Each tool's last accepted report and the clock's reading then.
    std::map<AgentTool, std::pair<std::string, double>> lastReports_;
    // The project each session named, and when each waiting session began
    // to wait (a count), by (source, session).
    std::map<std::pair<std::string, std::string>, std::string> projects_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> waitingSince_;
    std::uint64_t waitsBegun_ = 0;
    std::vector<Wait> waits_;
};

}  // namespace lumelo

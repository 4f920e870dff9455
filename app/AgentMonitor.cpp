/*
 * Turns agent hook notifications into per-tool and overall activity. Each notification is recorded
 * in the tracker and, for tools with a transcript, may start or stop following that session's
 * transcript; refresh then prunes lapsed sessions, rebuilds the per-tool summary, runs the refresh
 * observers and calls onChange when the set of overall activity reports a change. A timer that
 * reschedules itself refreshes periodically, so lapses show without new events. The destructor
 * removes the observer, cancels the pending timer and stops every followed transcript.
 */
#include "AgentMonitor.h"

#include "lumelo/contract/AgentWire.h"
#include "lumelo/contract/BusNames.h"

namespace lumelo {

AgentMonitor::AgentMonitor(NotificationCenter& notifications, Scheduler& scheduler, Clock clock,
                           std::function<void(AgentActivity)> onChange,
                           TranscriptWatch* transcripts)
    : notifications_(notifications),
      scheduler_(scheduler),
      clock_(std::move(clock)),
      onChange_(std::move(onChange)),
      transcripts_(transcripts) {
    observer_ = notifications_.addObserver(bus::agentNotification,
                                           [this](const NotificationInfo& info) { receive(info); });
    // The first tick; each tick schedules the next one.
    timer_ = scheduler_.schedule(refreshIntervalS, [this] { tick(); });
}

AgentMonitor::~AgentMonitor() {
    notifications_.removeObserver(observer_);
    scheduler_.cancel(timer_);
    // followed_ gains entries only when transcripts_ is set, so every entry here has a watch to
    // stop.
    for (const auto& [session, tool] : followed_) {
        transcripts_->stop(session);
    }
}

int AgentMonitor::observeRefresh(std::function<void()> observer) {
    // Ids start at 1 and only grow, so an id removed is never handed out again.
    refreshObservers_.emplace_back(++lastObserverId_, std::move(observer));
    return lastObserverId_;
}

void AgentMonitor::unobserveRefresh(int id) {
    std::erase_if(refreshObservers_, [id](const auto& entry) { return entry.first == id; });
}

void AgentMonitor::receive(const NotificationInfo& info) {
    const auto* source = notificationText(info, agent_wire::sourceKey);
    const auto* state = notificationText(info, agent_wire::stateKey);
    // Notifications lacking a source or a state are dropped without a trace.
    if (!source || !state) {
        return;
    }
    const auto report = agent_wire::reportFromString(*state);
    // A source that is none of the known tools would drive the light while
    // no agent shows it.
    const auto tool = agentToolFromString(*source);
    if (!report || !tool) {
        return;
    }
    const auto* session = notificationText(info, agent_wire::sessionKey);
    // Without a session key, every report of that tool lands in one shared default session.
    const std::string sessionId = session ? *session : std::string(agent_wire::defaultSession);
    tracker_.record(*report, *source, sessionId, clock_());
    // Only tools whose profile names a transcript are followed.
    if (agentProfile(*tool).transcript != nullptr) {
        followTranscript(*tool, sessionId, *report,
                         notificationText(info, agent_wire::transcriptKey));
    }
    refresh();
}

// Claude Code runs no hook when the user refuses a permission prompt or
// interrupts a turn; only its transcript records that. Followed while the
// session works, from what its own event said.
void AgentMonitor::followTranscript(AgentTool tool, const std::string& session,
                                    AgentTracker::Report report, const std::string* transcript) {
    if (!transcripts_) {
        return;
    }
    // Any report other than working ends the follow; the erase count keeps an unfollowed session
    // from being stopped.
    if (report != AgentTracker::Report::working) {
        if (followed_.erase(session) > 0) {
            transcripts_->stop(session);
        }
        return;
    }
    // A working report without a transcript path leaves an existing follow as it is.
    if (transcript && !transcript->empty()) {
        followed_[session] = tool;
        transcripts_->follow(session, *transcript,
                             [this, tool, session] { interrupted(tool, session); });
    }
}

void AgentMonitor::interrupted(AgentTool tool, const std::string& session) {
    // Stops the follow first, then records waiting as if the agent's own hook had said so.
    followTranscript(tool, session, AgentTracker::Report::waiting, nullptr);
    tracker_.record(AgentTracker::Report::waiting, toString(tool), session, clock_());
    refresh();
}

void AgentMonitor::refresh() {
    const double nowS = clock_();
    tracker_.prune(nowS);
    // A session that lapsed while working is followed no longer.
    for (auto session = followed_.begin(); session != followed_.end();) {
        if (tracker_.report(toString(session->second), session->first, nowS) !=
            AgentTracker::Report::working) {
            transcripts_->stop(session->first);
            session = followed_.erase(session);
        } else {
            ++session;
        }
    }
    PerTool perTool;
    for (auto tool : allAgentTools) {
        const auto source = toString(tool);
        perTool[tool] = {tracker_.activity(nowS, source), tracker_.sessionCount(source, nowS)};
    }
    perTool_ = std::move(perTool);
    // Iterates a copy, so an observer may add or remove observers without breaking this loop.
    auto observers = refreshObservers_;
    for (auto& [id, observer] : observers) {
        observer();
    }
    if (activity_.set(tracker_.activity(nowS)) && onChange_) {
        onChange_(activity_.get());
    }
}

void AgentMonitor::tick() {
    // timer_ holds the new id before refresh runs, so the destructor cancels the tick that is
    // still pending.
    timer_ = scheduler_.schedule(refreshIntervalS, [this] { tick(); });
    refresh();
}

}  // namespace lumelo

/*
 * Turns agent notifications into sessions and a single activity for the light. Each notification
 * is checked and recorded in the tracker. For this machine it also keeps, per (source, session),
 * the last report per tool, the project folder, the agent process and the order in which sessions
 * began to wait. refresh then prunes lapsed sessions, rebuilds the waits and per-tool summaries,
 * tells refresh observers, and calls onChange when the overall activity changes. A repeating tick
 * ends sessions whose agent process is gone. For tools with a transcript, the transcript of a
 * working session is followed so that an interruption counts as waiting.
 */
#include "AgentMonitor.h"

#include <algorithm>

#include "lumelo/contract/AgentWire.h"
#include "lumelo/contract/BusNames.h"

namespace lumelo {

namespace {

// "<pid> <start> <pid namespace>" takes a few dozen characters.
constexpr std::size_t maxAgentProcessBytes = 64;
// A folder's path, as long as a path may be.
constexpr std::size_t maxProjectBytes = 4096;

}  // namespace

AgentMonitor::AgentMonitor(NotificationCenter& notifications, Scheduler& scheduler, Clock clock,
                           std::function<void(AgentActivity)> onChange,
                           TranscriptWatch* transcripts, AgentGone agentGone)
    : notifications_(notifications),
      scheduler_(scheduler),
      clock_(std::move(clock)),
      onChange_(std::move(onChange)),
      transcripts_(transcripts),
      agentGone_(std::move(agentGone)) {
    // The lambdas capture this, so the destructor must remove the observer and cancel the timer.
    observer_ = notifications_.addObserver(bus::agentNotification,
                                           [this](const NotificationInfo& info) { receive(info); });
    // A one-shot schedule; tick re-arms it and stores the new handle for the destructor.
    timer_ = scheduler_.schedule(refreshIntervalS, [this] { tick(); });
}

AgentMonitor::~AgentMonitor() {
    notifications_.removeObserver(observer_);
    scheduler_.cancel(timer_);
    // followed_ gains entries only after followTranscript has checked transcripts_, so it is empty
    // when there is no watch.
    for (const auto& [session, followed] : followed_) {
        transcripts_->stop(session);
    }
}

int AgentMonitor::observeRefresh(std::function<void()> observer) {
    // Ids count up from 1 and are not reused.
    refreshObservers_.emplace_back(++lastObserverId_, std::move(observer));
    return lastObserverId_;
}

void AgentMonitor::unobserveRefresh(int id) {
    std::erase_if(refreshObservers_, [id](const auto& entry) { return entry.first == id; });
}

void AgentMonitor::receive(const NotificationInfo& info) {
    const auto* source = notificationText(info, agent_wire::sourceKey);
    const auto* state = notificationText(info, agent_wire::stateKey);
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
    // Events without a session id share one default session per source.
    const std::string sessionId = session ? *session : std::string(agent_wire::defaultSession);
    const auto* host = notificationText(info, agent_wire::hostKey);
    // A remote session is recorded only in the tracker, so lastReports, waits, projects, processes
    // and transcripts describe this machine only.
    if (host && !host->empty()) {
        // Another machine's transcript and processes are not this one's.
        tracker_.record(*report, *source, sessionId, clock_(), *host);
        refresh();
        return;
    }
    tracker_.record(*report, *source, sessionId, clock_());
    lastReports_.insert_or_assign(*tool, std::pair(*state, clock_()));
    noteReport(*source, sessionId, *report);
    if (const auto* project = notificationText(info, agent_wire::projectKey);
        project && project->size() <= maxProjectBytes && *report != AgentTracker::Report::ended) {
        projects_.insert_or_assign({*source, sessionId}, *project);
    }
    // Entries exist only when agentGone_ is set, which endSessionsOfGoneAgents depends on because
    // it calls agentGone_ without checking.
    if (agentGone_) {
        const auto* process = notificationText(info, agent_wire::agentProcessKey);
        std::pair<std::string, std::string> key{*source, sessionId};
        if (*report == AgentTracker::Report::ended || !process) {
            agentProcesses_.erase(key);
        } else if (process->size() <= maxAgentProcessBytes) {
            agentProcesses_.insert_or_assign(std::move(key), *process);
        }
    }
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
    // Any report other than working stops following, so only working sessions are watched.
    if (report != AgentTracker::Report::working) {
        unfollow(session);
        return;
    }
    // A working report without a transcript path leaves any existing follow as it is.
    if (transcript && !transcript->empty()) {
        auto found = followed_.find(session);
        if (found == followed_.end()) {
            // followOrder_ is keyed by an increasing count, so begin() is the follow started
            // longest ago, and it is dropped to stay within the cap.
            if (followed_.size() >= maxFollowedTranscripts) {
                const std::string oldest = followOrder_.begin()->second;
                unfollow(oldest);
            }
            found = followed_.emplace(session, Followed{tool, ++follows_}).first;
            followOrder_.emplace(follows_, session);
        }
        found->second.tool = tool;
        // follow is called again on every working report with a path, so a changed transcript path
        // is picked up.
        transcripts_->follow(session, *transcript,
                             [this, tool, session] { interrupted(tool, session); });
    }
}

void AgentMonitor::unfollow(const std::string& session) {
    auto found = followed_.find(session);
    if (found == followed_.end()) {
        return;
    }
    // Both maps are erased together so they stay in step.
    followOrder_.erase(found->second.order);
    followed_.erase(found);
    transcripts_->stop(session);
}

void AgentMonitor::interrupted(AgentTool tool, const std::string& session) {
    // Stops following first (waiting is not working), then records the wait under the tool's own
    // source name, as a hook event would.
    followTranscript(tool, session, AgentTracker::Report::waiting, nullptr);
    tracker_.record(AgentTracker::Report::waiting, toString(tool), session, clock_());
    noteReport(std::string(toString(tool)), session, AgentTracker::Report::waiting);
    refresh();
}

std::map<AgentTool, AgentMonitor::LastReport> AgentMonitor::lastReports() const {
    std::map<AgentTool, LastReport> reports;
    const double nowS = clock_();
    for (const auto& [tool, report] : lastReports_) {
        // Age in seconds, for example a report received at 100 s and read at 130 s gives 30.
        reports[tool] = {report.first, nowS - report.second};
    }
    return reports;
}

void AgentMonitor::refresh() {
    const double nowS = clock_();
    // A session that lapsed while working is followed no longer. Only the
    // lapsed ones are looked at: a refresh runs after every notification.
    for (auto& forgotten : tracker_.prune(nowS)) {
        if (!forgotten.host.empty()) {
            continue;  // nothing of another machine is followed
        }
        // The source is compared too, because two tools can use the same session id, such as the
        // default one.
        if (auto found = followed_.find(forgotten.session);
            found != followed_.end() && toString(found->second.tool) == forgotten.source) {
            unfollow(forgotten.session);
        }
        const std::pair<std::string, std::string> key{forgotten.source, forgotten.session};
        agentProcesses_.erase(key);
        projects_.erase(key);
        waitingSince_.erase(key);
    }
    std::vector<Wait> waits;
    for (const auto& [key, order] : waitingSince_) {
        if (auto tool = agentToolFromString(key.first)) {
            auto project = projects_.find(key);
            waits.push_back({*tool, key.second,
                             project != projects_.end() ? project->second : std::string(), order});
        }
    }
    // Ascending order puts the session that began waiting first at the front.
    std::sort(waits.begin(), waits.end(),
              [](const Wait& a, const Wait& b) { return a.order < b.order; });
    waits_ = std::move(waits);
    PerTool perTool;
    for (auto tool : allAgentTools) {
        const auto source = toString(tool);
        perTool[tool] = {tracker_.activity(nowS, source), tracker_.sessionCount(source, nowS),
                         tracker_.waitingHosts(nowS, source)};
    }
    perTool_ = std::move(perTool);
    // Iterates over a copy, so an observer that unobserves during the call does not disturb the
    // loop.
    auto observers = refreshObservers_;
    for (auto& [id, observer] : observers) {
        observer();
    }
    // onChange_ is called only when set reports a change of the overall activity.
    if (activity_.set(tracker_.activity(nowS)) && onChange_) {
        onChange_(activity_.get());
    }
}

// A session that begins to wait gets the next count; one that works again
// or ends no longer waits.
void AgentMonitor::noteReport(const std::string& source, const std::string& session,
                              AgentTracker::Report report) {
    std::pair<std::string, std::string> key{source, session};
    if (report == AgentTracker::Report::waiting) {
        // A session that is already waiting keeps its first count, so repeated waiting reports do
        // not move it back.
        if (!waitingSince_.contains(key)) {
            waitingSince_.emplace(std::move(key), ++waitsBegun_);
        }
        return;
    }
    waitingSince_.erase(key);
    // Working keeps the project; only an end forgets it.
    if (report == AgentTracker::Report::ended) {
        projects_.erase(key);
    }
}

void AgentMonitor::tick() {
    timer_ = scheduler_.schedule(refreshIntervalS, [this] { tick(); });
    endSessionsOfGoneAgents();
    refresh();
}

// An agent that went without its `ended` arriving (a hook killed, a bus
// too busy) would otherwise keep its session working for the full lifetime.
void AgentMonitor::endSessionsOfGoneAgents() {
    // Advances only past agents that are still alive; erase returns the next entry.
    for (auto entry = agentProcesses_.begin(); entry != agentProcesses_.end();) {
        const auto& [source, session] = entry->first;
        if (!agentGone_(entry->second)) {
            ++entry;
            continue;
        }
        tracker_.record(AgentTracker::Report::ended, source, session, clock_());
        noteReport(source, session, AgentTracker::Report::ended);
        if (auto found = followed_.find(session);
            found != followed_.end() && toString(found->second.tool) == source) {
            unfollow(session);
        }
        entry = agentProcesses_.erase(entry);
    }
}

}  // namespace lumelo

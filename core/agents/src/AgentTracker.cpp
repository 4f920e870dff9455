#include "lumelo/agents/AgentTracker.h"

namespace lumelo {

void AgentTracker::record(Report report, std::string_view source, std::string_view session,
                          double nowS) {
    auto key = std::make_pair(std::string(source), std::string(session));
    if (report == Report::ended) {
        sessions_.erase(key);
        return;
    }
    sessions_.insert_or_assign(std::move(key), Session{report, nowS});
}

void AgentTracker::prune(double nowS) {
    std::erase_if(sessions_, [nowS](const auto& entry) { return !isLive(entry.second, nowS); });
}

AgentActivity AgentTracker::activity(double nowS, std::optional<std::string_view> source) const {
    bool working = false;
    for (const auto& [key, session] : sessions_) {
        if ((source && key.first != *source) || !isLive(session, nowS)) {
            continue;
        }
        if (session.report == Report::waiting) {
            return AgentActivity::needsYou;
        }
        working = true;
    }
    return working ? AgentActivity::working : AgentActivity::idle;
}

int AgentTracker::sessionCount(std::string_view source, double nowS) const {
    int count = 0;
    for (const auto& [key, session] : sessions_) {
        if (key.first == source && isLive(session, nowS)) {
            ++count;
        }
    }
    return count;
}

std::optional<AgentTracker::Report> AgentTracker::report(std::string_view source,
                                                         std::string_view session,
                                                         double nowS) const {
    auto found = sessions_.find(std::make_pair(std::string(source), std::string(session)));
    if (found == sessions_.end() || !isLive(found->second, nowS)) {
        return std::nullopt;
    }
    return found->second.report;
}

bool AgentTracker::isLive(const Session& session, double nowS) {
    double lifetimeS = session.report == Report::waiting ? waitingTimeout : workingTimeout;
    return nowS - session.updatedS < lifetimeS;
}

std::string_view toString(AgentTracker::Report report) {
    switch (report) {
        case AgentTracker::Report::working:
            return "working";
        case AgentTracker::Report::waiting:
            return "waiting";
        case AgentTracker::Report::ended:
            return "ended";
    }
    return "ended";
}

std::optional<AgentTracker::Report> agentReportFromString(std::string_view text) {
    using Report = AgentTracker::Report;
    for (auto report : {Report::working, Report::waiting, Report::ended}) {
        if (toString(report) == text) {
            return report;
        }
    }
    return std::nullopt;
}

}  // namespace lumelo

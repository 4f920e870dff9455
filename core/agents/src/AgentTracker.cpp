/*
 * Tracks agent sessions keyed by source, host and session id, each holding its latest working or
 * waiting report and time. sessions_ holds the reports, and byExpiry_ orders the same keys by
 * expiry time. tallies_, total_ and waitingByHost_ hold running counts that count() adjusts on
 * every record and forget. Const queries start from those counts and subtract sessions that have
 * expired but not been pruned, scanning only the front of byExpiry_. prune removes expired
 * sessions for real.
 */
#include "lumelo/agents/AgentTracker.h"

namespace lumelo {

namespace {

// Lifetimes are compared as (now - updated) < lifetime; an expiry time
// computed as updated + lifetime can differ from that by rounding, so every
// session whose expiry is this close to now is checked the exact way.
constexpr double roundingMarginS = 1e-3;

}  // namespace

// A new report replaces the earlier one for the same key, and its expiry is recomputed from nowS.
// An ended report only removes the session.
void AgentTracker::record(Report report, std::string_view source, std::string_view session,
                          double nowS, std::string_view host) {
    Key key{std::string(source), std::string(host), std::string(session)};
    if (auto found = sessions_.find(key); found != sessions_.end()) {
        forget(found);
    }
    if (report == Report::ended) {
        return;
    }
    const Session stored{report, nowS};
    // Entries are (expiry, key) pairs, so forget can find one again by recomputing the expiry from
    // the stored session.
    byExpiry_.emplace(expiresS(stored), key);
    count(key, report, +1);
    sessions_.emplace(std::move(key), stored);
}

std::vector<AgentTracker::SessionKey> AgentTracker::prune(double nowS) {
    std::vector<Key> forgotten;
    for (auto entry = byExpiry_.begin();
         entry != byExpiry_.end() && entry->first <= nowS + roundingMarginS;) {
        auto session = sessions_.find(entry->second);
        ++entry;  // forget() erases the entry this pointed at
        if (!isLive(session->second, nowS)) {
            forgotten.push_back(session->first);
            forget(session);
        }
    }
    return forgotten;
}

AgentTracker::Tally AgentTracker::liveTally(double nowS,
                                            std::optional<std::string_view> source) const {
    // Tally for one source, or an empty one when that source has no counted sessions.
    Tally tally = total_;
    if (source) {
        auto found = tallies_.find(*source);
        tally = found == tallies_.end() ? Tally{} : found->second;
    }
    for (auto entry = byExpiry_.begin();
         entry != byExpiry_.end() && entry->first <= nowS + roundingMarginS; ++entry) {
        const auto& [key, session] = *sessions_.find(entry->second);
        // Live sessions are already right in the counts; only expired ones of the chosen source
        // are subtracted.
        if ((source && key.source != *source) || isLive(session, nowS)) {
            continue;
        }
        (session.report == Report::waiting ? tally.waiting : tally.working) -= 1;
    }
    return tally;
}

AgentActivity AgentTracker::activity(double nowS, std::optional<std::string_view> source) const {
    const Tally tally = liveTally(nowS, source);
    // Waiting outranks working: one waiting session and three working ones give needsYou.
    if (tally.waiting > 0) {
        return AgentActivity::needsYou;
    }
    return tally.working > 0 ? AgentActivity::working : AgentActivity::idle;
}

int AgentTracker::sessionCount(std::string_view source, double nowS) const {
    const Tally tally = liveTally(nowS, source);
    return tally.working + tally.waiting;
}

// The byExpiry_ entry and the counts are updated first, because erasing from sessions_ invalidates
// entry.
void AgentTracker::forget(std::map<Key, Session, std::less<>>::iterator entry) {
    byExpiry_.erase({expiresS(entry->second), entry->first});
    count(entry->first, entry->second.report, -1);
    sessions_.erase(entry);
}

// Entries are created on demand and erased when they reach zero, so tallies_ and waitingByHost_
// only hold sources and hosts with sessions.
void AgentTracker::count(const Key& key, Report report, int change) {
    auto found = tallies_.find(key.source);
    if (found == tallies_.end()) {
        found = tallies_.emplace(key.source, Tally{}).first;
    }
    if (report == Report::waiting) {
        const std::pair<std::string, std::string> byHost{key.source, key.host};
        if ((waitingByHost_[byHost] += change) == 0) {
            waitingByHost_.erase(byHost);
        }
    }
    for (Tally* tally : {&found->second, &total_}) {
        (report == Report::waiting ? tally->waiting : tally->working) += change;
    }
    if (found->second.working == 0 && found->second.waiting == 0) {
        tallies_.erase(found);
    }
}

std::optional<AgentTracker::Report> AgentTracker::report(std::string_view source,
                                                         std::string_view session, double nowS,
                                                         std::string_view host) const {
    auto found = sessions_.find(Key{std::string(source), std::string(host), std::string(session)});
    // A session that has expired but not been pruned reads as absent.
    if (found == sessions_.end() || !isLive(found->second, nowS)) {
        return std::nullopt;
    }
    return found->second.report;
}

std::vector<std::string> AgentTracker::waitingHosts(double nowS,
                                                    std::optional<std::string_view> source) const {
    // Per-host waiting counts, summed over all sources when no source is given. Host a with two
    // waiting, one of them expired, ends at 1 and is listed.
    std::map<std::string, int> waiting;
    for (const auto& [byHost, stored] : waitingByHost_) {
        if (!source || byHost.first == *source) {
            waiting[byHost.second] += stored;
        }
    }
    for (auto entry = byExpiry_.begin();
         entry != byExpiry_.end() && entry->first <= nowS + roundingMarginS; ++entry) {
        const auto& [key, session] = *sessions_.find(entry->second);
        if (session.report == Report::waiting && (!source || key.source == *source) &&
            !isLive(session, nowS)) {
            waiting[key.host] -= 1;
        }
    }
    std::vector<std::string> hosts;
    // Hosts come out in the map's sorted order.
    for (const auto& [host, count] : waiting) {
        if (count > 0) {
            hosts.push_back(host);
        }
    }
    return hosts;
}

bool AgentTracker::isLive(const Session& session, double nowS) {
    double lifetimeS = session.report == Report::waiting ? waitingTimeoutS : workingTimeoutS;
    // The comparison is strict: a waiting session updated at 10 with a lifetime of 5 is live at
    // 14.9 and dead at 15.
    return nowS - session.updatedS < lifetimeS;
}

double AgentTracker::expiresS(const Session& session) {
    return session.updatedS +
           (session.report == Report::waiting ? waitingTimeoutS : workingTimeoutS);
}

}  // namespace lumelo

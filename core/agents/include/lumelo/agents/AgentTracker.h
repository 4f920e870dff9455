#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/contract/AgentWire.h"

namespace lumelo {

// Bookkeeping of the coding-agent sessions that reported through the hook
// tool. A plain value with no clock of its own: every call takes the caller's
// current time in seconds on one monotonic clock (the app passes the system
// uptime), and the tracker only ever subtracts two such readings. Not
// thread-safe; its owner uses it from one thread.
class AgentTracker {
  public:
    // What one hook event said about one session: the state words of the
    // agent notification ("working", "waiting", "ended"; toString and
    // agent_wire::reportFromString spell them).
    using Report = agent_wire::Report;

    // How long a session counts after its last report (strictly less than).
    static constexpr double waitingTimeoutS = 300.0;
    static constexpr double workingTimeoutS = 900.0;

    // One session: the agent's source, the machine it runs on ("" for this
    // one) and its session identifier.
    struct SessionKey {
        std::string source;
        std::string host;
        std::string session;
        auto operator<=>(const SessionKey&) const = default;
    };

    // Stores the report for (source, host, session) at nowS, replacing an
    // earlier one; `ended` removes the session instead (and changes nothing
    // for a session never seen). The same session identifier under two
    // sources, or from two hosts, is two sessions. `host` is "" for this
    // machine.
    void record(Report report, std::string_view source, std::string_view session, double nowS,
                std::string_view host = {});

    // Forgets every session whose lifetime ran out at nowS and returns them,
    // in no particular order. Costs what the forgotten sessions cost, not
    // what all of them do.
    std::vector<SessionKey> prune(double nowS);

    // The condensed activity of the live sessions at nowS, of one source
    // (exact match) or of all: needsYou when any waits, else working when any
    // works, else idle. Stale sessions not yet pruned are ignored.
    AgentActivity activity(double nowS, std::optional<std::string_view> source = {}) const;

    // Live sessions (working or waiting) of one source at nowS.
    int sessionCount(std::string_view source, double nowS) const;

    // The last report of one live session at nowS; empty when it is not live.
    std::optional<Report> report(std::string_view source, std::string_view session, double nowS,
                                 std::string_view host = {}) const;

    // The hosts with a live waiting session at nowS, of one source or of all,
    // sorted ("" for this machine comes first). Costs what the hosts and the
    // stale sessions cost.
    std::vector<std::string> waitingHosts(double nowS,
                                          std::optional<std::string_view> source = {}) const;

  private:
    using Key = SessionKey;

    struct Session {
        Report report;
        double updatedS;
    };
    // Stored sessions by report, live or not yet pruned.
    struct Tally {
        int working = 0;
        int waiting = 0;
    };

    static bool isLive(const Session& session, double nowS);
    static double expiresS(const Session& session);
    void forget(std::map<Key, Session, std::less<>>::iterator entry);
    void count(const Key& key, Report report, int change);
    // The stored sessions of one source (or all) less those stale at nowS.
    Tally liveTally(double nowS, std::optional<std::string_view> source) const;

    // Keyed by (source, host, session identifier): apart, so that slashes in
    // any part can never make two sessions share one entry.
    std::map<Key, Session, std::less<>> sessions_;
    // The same sessions by the time their lifetime runs out, and counted per
    // source, so that a refresh costs what the stale sessions cost rather
    // than what all of them do: ten thousand sessions once took seconds.
    std::set<std::pair<double, Key>> byExpiry_;
    std::map<std::string, Tally, std::less<>> tallies_;
    Tally total_;
    // Stored waiting sessions by (source, host).
    std::map<std::pair<std::string, std::string>, int> waitingByHost_;
};

}  // namespace lumelo

// What taking in many distinct agent sessions costs: each notification is
// recorded and followed by the monitor's refresh (prune, then the activity
// and session count of each tool and the overall activity).
//
//   sessions_bench [sessions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lumelo/agents/AgentTracker.h"

int main(int argc, char** argv) {
    using lumelo::AgentTracker;
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 10000;
    const char* tools[] = {"claude", "codex", "opencode"};
    AgentTracker tracker;
    int checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < sessions; ++i) {
        const double nowS = 1000 + i * 0.001;
        tracker.record(AgentTracker::Report::working, tools[i % 3], "s" + std::to_string(i), nowS);
        tracker.prune(nowS);
        for (const char* tool : tools) {
            checksum += int(tracker.activity(nowS, tool)) + tracker.sessionCount(tool, nowS);
        }
        checksum += int(tracker.activity(nowS));
    }
    const double elapsedS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d sessions taken in: %.3f s (%.1f us each; checksum %d)\n", sessions, elapsedS,
                elapsedS * 1e6 / sessions, checksum);
}

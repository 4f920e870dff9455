// What the agent monitor costs for many Claude Code sessions that each name
// a transcript, as the hook sends them: every notification is recorded,
// its transcript followed through the real watch on real files, and the
// monitor refreshed; then every session ends. Prints the time of each half.
//
//   monitor_bench [sessions]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AgentMonitor.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/FileTranscriptWatch.h"
#include "lumelo/runtime/VirtualScheduler.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir home;
    QDir(home.path()).mkpath("p");
    for (int i = 0; i < sessions; ++i) {
        QFile file(home.path() + "/p/s" + QString::number(i) + ".jsonl");
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
    }
    lumelo::VirtualScheduler scheduler{1000};
    lumelo::LocalNotificationCenter center;
    lumelo::FileTranscriptWatch transcripts(home.path().toStdString());
    lumelo::AgentMonitor monitor(center, scheduler, scheduler.clock(), nullptr, &transcripts);
    auto post = [&](const char* state, int i) {
        const std::string id = "s" + std::to_string(i);
        center.post(lumelo::bus::agentNotification,
                    {{"source", std::string("claude")},
                     {"state", std::string(state)},
                     {"session", id},
                     {"transcript", home.path().toStdString() + "/p/" + id + ".jsonl"}});
    };
    for (const char* state : {"working", "ended"}) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < sessions; ++i) {
            post(state, i);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%d sessions %-7s in %.3f s (%.1f us each)\n", sessions, state, seconds,
                    seconds * 1e6 / sessions);
    }
}

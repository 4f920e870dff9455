// lumelo-fake-logind BUS_ADDRESS SYSFS_ROOT [REFUSAL]: the test stand-in for
// logind as a process of its own. Prints "ready" once it owns its name, then
// one line per SetBrightness call: seconds since start, LED name, brightness.
// With REFUSAL it refuses every call with that message.
#include <QCoreApplication>
#include <cstdio>

#include "FakeLogind.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "Usage: lumelo-fake-logind BUS_ADDRESS SYSFS_ROOT [REFUSAL]\n");
        return 2;
    }
    auto bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), "system");
    lumelo::testing::FakeLogind logind(bus, QString::fromLocal8Bit(argv[2]));
    if (!logind.isRegistered()) {
        std::fprintf(stderr, "lumelo-fake-logind: could not take org.freedesktop.login1\n");
        return 1;
    }
    if (argc == 4) {
        logind.refusal = QString::fromLocal8Bit(argv[3]);
    }
    logind.onCall = [](const auto& call) {
        std::printf("%.6f %s %u\n", call.atS, qPrintable(call.name), call.brightness);
        std::fflush(stdout);
    };
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

/*
 * Builds the world tests run in. It provides a private bus whose Qt connections are named after
 * its address and dropped with it, and temporary folders with an environment for children that
 * hides the real buses, display, LEDs and agent folder variables. It also offers an Xvfb server, a
 * recorder of bus signals, and waitFor, which spins the event loop so queued bus traffic arrives
 * while a test waits.
 */
#include "TestSupport.h"

#include <QDir>
#include <QThread>

#include "lumelo/agents/AgentCatalog.h"
#include "lumelo/contract/BusNames.h"

namespace lumelo::testing {

// Every connection handed out is dropped here, so names tied to this address do not outlive the
// daemon.
PrivateBus::~PrivateBus() {
    for (const auto& name : names_) {
        QDBusConnection::disconnectFromBus(name);
    }
}

QDBusConnection PrivateBus::connect(const QString& connectionName) {
    // Connection names are process-wide: tie them to this bus, so a later
    // test's bus never hands out a connection to an earlier one.
    const auto name = connectionName + "@" + address_;
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

IsolatedHome::IsolatedHome() {
    QDir root(root_.path());
    root.mkpath("home");
    root.mkpath("config");
    root.mkpath("runtime");
    // Restricted to the owner (0700), as the XDG base directory rules require of XDG_RUNTIME_DIR.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment IsolatedHome::environment(const QString& busAddress) const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home());
    env.insert("XDG_CONFIG_HOME", configHome());
    env.insert("XDG_RUNTIME_DIR", runtimeDir());
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    // Points at a socket that is never created, so a child reaching for the system bus fails
    // instead of finding the machine's.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root_.path() + "/no-system-bus");
    // No LEDs of the machine's: a sysfs root without any.
    env.insert("LUMELO_SYSFS", root_.path() + "/no-sysfs");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        env.remove(name);
    }
    // Agent folder variables from the runner's own environment are removed, so none of them
    // reaches a child.
    for (const AgentProfile& agent : agentCatalog) {
        if (!agent.folderVariable.empty()) {
            env.remove(QString::fromUtf8(agent.folderVariable.data(),
                                         qsizetype(agent.folderVariable.size())));
        }
    }
    return env;
}

void IsolatedHome::applyToThisProcess() const {
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    // The same removal as in environment(), done on this process.
    for (const AgentProfile& agent : agentCatalog) {
        if (!agent.folderVariable.empty()) {
            qunsetenv(std::string(agent.folderVariable).c_str());
        }
    }
}

VirtualDisplay::VirtualDisplay() {
    server_.setProgram("Xvfb");
    // -displayfd 1 makes Xvfb pick a free display number and write it as the first line of its
    // standard output, which is read below.
    server_.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    server_.start();
    if (server_.waitForStarted(5000) && server_.waitForReadyRead(10000)) {
        // If either wait times out, display_ stays empty, and isRunning reports that.
        display_ = ":" + QString::fromLatin1(server_.readLine().trimmed());
    }
}

VirtualDisplay::~VirtualDisplay() {
    server_.terminate();
    server_.waitForFinished(5000);
}

QStringList VirtualDisplay::windowNames() const {
    QProcess info;
    info.start("xwininfo", {"-display", display_, "-root", "-tree"});
    if (!info.waitForFinished(10000)) {
        return {};
    }
    // Lines such as:  0x400007 "Lumelo Settings - About": ("lumelo" "lumelo")  520x700+0+0
    QStringList names;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n')) {
        const qsizetype open = line.indexOf('"');
        // The name runs from the first quote to the first quote that is followed by a colon, so
        // quotes inside a title are kept. Lines with no quoted name, such as the header lines, are
        // skipped.
        const qsizetype close = line.indexOf(QLatin1String("\":"), open + 1);
        if (open >= 0 && close > open) {
            names << line.mid(open + 1, close - open - 1);
        }
    }
    return names;
}

SignalRecorder::SignalRecorder(QDBusConnection bus, const QString& interface,
                               const QString& member) {
    bus.connect(QString(), QString(), interface, member, this, SLOT(record(QDBusMessage)));
    // The match rule is in place once the bus answered a later round trip.
    bus.call(QDBusMessage::createMethodCall(bus::daemonName, bus::daemonPath, bus::peerInterface,
                                            bus::pingMember));
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            // Checked once more after the deadline, so a condition that came true during the last
            // sleep still counts.
            return condition();
        }
        // Each round handles up to 20 ms of events and then sleeps 5 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace lumelo::testing

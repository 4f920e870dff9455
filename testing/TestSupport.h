#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "BusDaemon.h"

namespace lumelo::testing {

// A bus daemon of our own (BusDaemon) with the Qt connections to it.
class PrivateBus {
  public:
    PrivateBus() : address_(QString::fromStdString(daemon_.address())) {}
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return daemon_.isRunning(); }
    const QString& address() const { return address_; }
    // A fresh connection of this process to the private bus.
    QDBusConnection connect(const QString& connectionName);

  private:
    BusDaemon daemon_;
    QString address_;
    QStringList names_;
};

// Temporary HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR for a test and the
// processes it starts.
class IsolatedHome {
  public:
    IsolatedHome();

    QString home() const { return root_.path() + "/home"; }
    QString configHome() const { return root_.path() + "/config"; }
    QString runtimeDir() const { return root_.path() + "/runtime"; }
    // The environment for child processes: isolated folders, the given bus,
    // no system bus, no LEDs, offscreen Qt, no display.
    QProcessEnvironment environment(const QString& busAddress) const;
    // Points this process's own HOME and XDG variables at the isolated folders.
    void applyToThisProcess() const;

  private:
    QTemporaryDir root_;
};

// An X server of our own (Xvfb), for tests that need real windows.
class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isRunning() const { return !display_.isEmpty(); }
    // ":N"; empty when Xvfb could not start.
    const QString& display() const { return display_; }
    // The names of the top-level windows on the display (xwininfo).
    QStringList windowNames() const;

  private:
    QProcess server_;
    QString display_;
};

// Collects every bus signal it is connected to.
class SignalRecorder : public QObject {
    Q_OBJECT

  public:
    // Listens on `bus` for `interface`.`member` from anyone on any path.
    SignalRecorder(QDBusConnection bus, const QString& interface, const QString& member);

    std::vector<QDBusMessage> messages;

  public slots:
    void record(const QDBusMessage& message) { messages.push_back(message); }
};

// Runs the event loop until `condition` holds or `timeoutMs` passed; returns
// the last value of `condition`.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

}  // namespace lumelo::testing

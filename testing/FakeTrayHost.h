#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace lumelo::testing {

class PrivateBus;

// The one thing a desktop's tray offers: the watcher that icons register with.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

  public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // The bus names of the icons registered, in order; any thread.
    QStringList items() const;

  public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString&) {}

  private:
    mutable QMutex mutex_;
    QStringList items_;
};

// A tray on a private bus: the watcher under its well-known name, answering
// from a thread of its own, since an icon of this very process asks it from
// the main thread and waits. Going away gives the name up, as a panel that
// quits does.
class FakeTrayHost {
  public:
    // `connectionName` must differ between hosts that live one after another.
    FakeTrayHost(PrivateBus& bus, const QString& connectionName);
    ~FakeTrayHost();
    FakeTrayHost(const FakeTrayHost&) = delete;
    FakeTrayHost& operator=(const FakeTrayHost&) = delete;

    // The watcher owns its name.
    bool isRunning() const { return running_; }
    QStringList items() const { return watcher_->items(); }

  private:
    QThread thread_;
    FakeStatusNotifierWatcher* watcher_;
    QDBusConnection connection_;
    bool running_ = false;
};

}  // namespace lumelo::testing

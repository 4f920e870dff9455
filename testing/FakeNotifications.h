#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace lumelo::testing {

class PrivateBus;

// The desktop's notification server on a private bus: records every Notify
// and answers with the id the notification got (the one it replaced, or a
// new one). Answers from the main thread, so callers must not block on it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Shown {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        uint id = 0;
    };

    FakeNotifications(PrivateBus& bus, const QString& connectionName);
    ~FakeNotifications() override;

    bool isRunning() const { return running_; }
    const std::vector<Shown>& shown() const { return shown_; }

  public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

  private:
    QDBusConnection connection_;
    std::vector<Shown> shown_;
    uint lastId_ = 0;
    bool running_ = false;
};

}  // namespace lumelo::testing

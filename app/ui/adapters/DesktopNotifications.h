#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

namespace lumelo {

// Notifications through the desktop's org.freedesktop.Notifications
// service: each one takes the place of the one shown before, rather than
// stacking up. The server names a notification only in its answer, so one
// asked for while another is on its way waits for that answer (only the
// newest waits). Without the service nothing shows and nothing fails. Main
// thread only.
class DesktopNotifications : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

    void show(const QString& summary, const QString& body);

  private:
    void send(const QString& summary, const QString& body);

    QDBusConnection bus_;
    uint shown_ = 0;  // the notification to replace; 0: none yet
    bool asking_ = false;
    std::optional<std::pair<QString, QString>> next_;
};

}  // namespace lumelo

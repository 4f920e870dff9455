#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include "lumelo/ports/NotificationCenter.h"

namespace lumelo {

// Notifications as the broadcast signal Posted(s name, a{sv} userInfo) on the
// session bus (see BusNames.h). Any sender and any path is accepted; the
// interface, member and signature must match, and then the name exactly.
class BusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

  public:
    explicit BusNotificationCenter(QDBusConnection bus, QObject* parent = nullptr);
    ~BusNotificationCenter() override;

    void post(std::string_view name, const NotificationInfo& info = {}) override;
    ObserverId addObserver(std::string name, Observer observer) override;
    void removeObserver(ObserverId id) override;

    // Waits (at most `timeoutMs`) until the bus has answered a round trip, so
    // everything posted before has left this process. For senders that exit
    // right after posting; returns false when the bus did not answer in time.
    bool flush(int timeoutMs = 500);

    static QVariantMap toVariantMap(const NotificationInfo& info);
    static NotificationInfo fromVariantMap(const QVariantMap& map);

  private slots:
    void onPosted(const QDBusMessage& message);

  private:
    struct Entry {
        ObserverId id;
        std::string name;
        Observer observer;
    };
    QDBusConnection bus_;
    bool listening_ = false;
    std::vector<Entry> observers_;
    ObserverId lastId_ = 0;
};

}  // namespace lumelo

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <string>

#include "lumelo/platform/SdBus.h"
#include "lumelo/ports/NotificationCenter.h"

class QSocketNotifier;

namespace lumelo {

// Notifications as the broadcast signal Posted(s name, a{sv} userInfo) on the
// session bus (see BusNames.h). Any sender and any path is accepted; the
// interface, member and signature must match, and then the name exactly.
//
// Posts go out through `bus`. Notifications are heard on a connection of
// their own (sd-bus), read on this thread whenever its socket has data: a
// notification costs a few microseconds, without Qt D-Bus's second thread,
// copies and queued calls, so even a flood of them leaves the bus's queue to
// this process drained. The connection opens with the first observer.
class BusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

  public:
    // `listenAddress`: the address of the bus that `bus` is on, where
    // notifications are heard; empty for the user's session bus.
    explicit BusNotificationCenter(QDBusConnection bus, std::string listenAddress = {},
                                   QObject* parent = nullptr);
    ~BusNotificationCenter() override;

    void post(std::string_view name, const NotificationInfo& info = {}) override;
    // Listening starts here: once it returns, the bus sends this process
    // every notification posted from then on.
    ObserverId addObserver(std::string name, Observer observer) override;
    void removeObserver(ObserverId id) override;

    // Hears nothing more, and drops what arrived but was not handled yet:
    // quitting must not wait for a backlog of notifications.
    void stopListening();

    // Waits (at most `timeoutMs`) until the bus has answered a round trip, so
    // everything posted before has left this process. For senders that exit
    // right after posting; returns false when the bus did not answer in time.
    bool flush(int timeoutMs = 500);

    static QVariantMap toVariantMap(const NotificationInfo& info);

  private:
    struct Entry {
        ObserverId id;
        std::string name;
        Observer observer;
    };

    void listen();
    void closeListener();
    // Handles what the listening connection has received, a bounded number
    // at a time, so that other events get their turn during a flood.
    void drain();
    void onPosted(sd_bus_message* message);
    void deliver(const char* name, sd_bus_message* message);

    QDBusConnection bus_;
    std::string listenAddress_;
    SdBusPtr listener_;
    QSocketNotifier* readable_ = nullptr;  // owned by this object
    bool draining_ = false;
    bool stopped_ = false;  // stopListening() ran: nothing is delivered again
    std::vector<Entry> observers_;
    ObserverId lastId_ = 0;
};

}  // namespace lumelo

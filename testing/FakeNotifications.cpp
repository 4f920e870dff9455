/*
 * Serves Notify on its own connection to a private bus. The constructor exports the object at the
 * fixed path and takes the well-known name, the destructor gives both back, and each call in
 * between is appended to shown_.
 */
#include "FakeNotifications.h"

#include "TestSupport.h"

namespace lumelo::testing {

namespace {
constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
}  // namespace

FakeNotifications::FakeNotifications(PrivateBus& bus, const QString& connectionName)
    : connection_(bus.connect(connectionName)) {
    running_ = connection_.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
               connection_.registerService(service);
}

FakeNotifications::~FakeNotifications() {
    connection_.unregisterService(service);
    connection_.unregisterObject(path);
}

uint FakeNotifications::Notify(const QString& appName, uint replacesId, const QString&,
                               const QString& summary, const QString& body, const QStringList&,
                               const QVariantMap&, int) {
    // A nonzero replacesId is reused as the id; otherwise ids count up from 1. So replacing id 3
    // answers 3 and leaves lastId_ unchanged.
    const uint id = replacesId != 0 ? replacesId : ++lastId_;
    shown_.push_back({appName, replacesId, summary, body, id});
    return id;
}

}  // namespace lumelo::testing

#include "lumelo/platform/BusInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include "lumelo/BusNames.h"

namespace lumelo {

bool isAppRunning(const QDBusConnection& bus) {
    auto* interface = bus.interface();
    return interface && interface->isServiceRegistered(bus::serviceName).value();
}

bool claimAppName(QDBusConnection& bus) {
    auto* interface = bus.interface();
    if (!interface) {
        return false;
    }
    auto reply =
        interface->registerService(bus::serviceName, QDBusConnectionInterface::DontQueueService,
                                   QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool forwardToRunningApp(const QDBusConnection& bus, const QStringList& urls, int timeoutMs) {
    QDBusMessage call;
    if (urls.isEmpty()) {
        call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                              bus::applicationInterface, "Activate");
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                              bus::applicationInterface, "Open");
        call << urls << QVariantMap();
    }
    auto reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace lumelo

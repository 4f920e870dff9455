#include "lumelo/platform/BusInstance.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QVariantMap>

#include "lumelo/contract/BusNames.h"

namespace lumelo {

void runUntilBusGone(QDBusConnection& bus) {
    if (!bus.isConnected()) {
        return;
    }
    QEventLoop loop;
    bus.connect(QString(), bus::localPath, bus::localInterface, bus::disconnectedMember, &loop,
                SLOT(quit()));
    if (bus.isConnected()) {
        loop.exec();
    }
}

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

QVariantMap activationPlatformData() {
    QVariantMap data;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty()) {
        data.insert(bus::activationTokenKey, token);
    }
    return data;
}

bool forwardToRunningApp(const QDBusConnection& bus, const QStringList& urls, int timeoutMs) {
    QDBusMessage call;
    if (urls.isEmpty()) {
        call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                              bus::applicationInterface, bus::activateMember);
        call << activationPlatformData();
    } else {
        call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                              bus::applicationInterface, bus::openMember);
        call << urls << activationPlatformData();
    }
    auto reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool activateActionOfRunningApp(const QDBusConnection& bus, const QString& action,
                                const QVariantList& parameter, int timeoutMs) {
    auto call = QDBusMessage::createMethodCall(
        bus::serviceName, bus::objectPath, bus::applicationInterface, bus::activateActionMember);
    call << action << QVariant::fromValue(parameter) << activationPlatformData();
    return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

std::map<AgentTool, AgentActivity> runningAgentActivities(const QDBusConnection& bus) {
    std::map<AgentTool, AgentActivity> activities;
    if (!bus.isConnected() || !isAppRunning(bus)) {
        return activities;
    }
    auto call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                               bus::propertiesInterface, bus::getMember);
    call << QString(bus::agentsInterface) << QString(bus::activitiesProperty);
    auto reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return activities;
    }
    const auto map =
        qdbus_cast<QVariantMap>(reply.arguments().at(0).value<QDBusVariant>().variant());
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto tool = agentToolFromString(it.key().toStdString());
        auto activity = agentActivityFromString(it.value().toString().toStdString());
        if (tool && activity) {
            activities[*tool] = *activity;
        }
    }
    return activities;
}

}  // namespace lumelo

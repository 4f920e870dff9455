/*
 * Qt D-Bus helpers for a single-instance application. They claim the application's service name,
 * report whether another instance owns it, and forward activation, URL opening and actions to that
 * instance with any activation token. They also read the running instance's Agents properties into
 * typed maps. Every call blocks until its reply or timeout.
 */
#include "lumelo/platform/BusInstance.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QVariantMap>

#include "lumelo/contract/BusNames.h"

namespace lumelo {

// Blocks in a local loop until the bus connection's own disconnected signal.
void runUntilBusGone(QDBusConnection& bus) {
    if (!bus.isConnected()) {
        return;
    }
    QEventLoop loop;
    bus.connect(QString(), bus::localPath, bus::localInterface, bus::disconnectedMember, &loop,
                SLOT(quit()));
    // Checked again after connecting: if the link dropped before the signal was hooked up, the
    // loop would never quit.
    if (bus.isConnected()) {
        loop.exec();
    }
}

bool isAppRunning(const QDBusConnection& bus) {
    auto* interface = bus.interface();
    // A failed query reads as false, as does a missing connection interface.
    return interface && interface->isServiceRegistered(bus::serviceName).value();
}

bool claimAppName(QDBusConnection& bus) {
    auto* interface = bus.interface();
    if (!interface) {
        return false;
    }
    // DontQueueService fails at once if another connection owns the name. DontAllowReplacement
    // keeps the name from being taken over later.
    auto reply =
        interface->registerService(bus::serviceName, QDBusConnectionInterface::DontQueueService,
                                   QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

QVariantMap activationPlatformData() {
    QVariantMap data;
    // The token is sent only when the variable is set; otherwise the map is empty.
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty()) {
        data.insert(bus::activationTokenKey, token);
    }
    return data;
}

bool forwardToRunningApp(const QDBusConnection& bus, const QStringList& urls, int timeoutMs) {
    QDBusMessage call;
    // No URLs means a plain activation; otherwise the URLs go to the open member. Either way, true
    // only on a method return within `timeoutMs`.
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
    // The parameter list travels wrapped in a variant.
    call << action << QVariant::fromValue(parameter) << activationPlatformData();
    return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

namespace {

// One a{sv} property of the running application's Agents interface.
QVariantMap runningAgentsMap(const QDBusConnection& bus, const char* property) {
    // Empty when the bus is down, no instance runs, the 2 s call fails, or the reply has no
    // arguments.
    if (!bus.isConnected() || !isAppRunning(bus)) {
        return {};
    }
    auto call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                               bus::propertiesInterface, bus::getMember);
    call << QString(bus::agentsInterface) << QString(property);
    auto reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    // The Get reply carries a variant that is unwrapped before the cast to a map.
    return qdbus_cast<QVariantMap>(reply.arguments().at(0).value<QDBusVariant>().variant());
}

}  // namespace

std::map<AgentTool, std::pair<std::string, long long>> runningAgentLastReports(
    const QDBusConnection& bus) {
    std::map<AgentTool, std::pair<std::string, long long>> reports;
    const auto map = runningAgentsMap(bus, bus::lastReportsProperty);
    for (auto it = map.begin(); it != map.end(); ++it) {
        const auto tool = agentToolFromString(it.key().toStdString());
        // Each value is "text number". For example, "busy 42" gives {"busy", 42}. A third part, a
        // space inside the text, a non-number or an unknown tool skips the entry.
        const QStringList parts = it.value().toString().split(' ');
        bool isNumber = false;
        const long long age = parts.size() == 2 ? parts[1].toLongLong(&isNumber) : 0;
        if (tool && isNumber) {
            reports[*tool] = {parts[0].toStdString(), age};
        }
    }
    return reports;
}

std::map<AgentTool, std::vector<std::string>> runningWaitingHosts(const QDBusConnection& bus) {
    std::map<AgentTool, std::vector<std::string>> hosts;
    const auto map = runningAgentsMap(bus, bus::waitingHostsProperty);
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (auto tool = agentToolFromString(it.key().toStdString())) {
            // A known tool gets an entry even when its host list is empty; unknown tools are
            // skipped.
            auto& list = hosts[*tool];
            for (const auto& host : qdbus_cast<QStringList>(it.value())) {
                list.push_back(host.toStdString());
            }
        }
    }
    return hosts;
}

std::map<AgentTool, AgentActivity> runningAgentActivities(const QDBusConnection& bus) {
    std::map<AgentTool, AgentActivity> activities;
    const auto map = runningAgentsMap(bus, bus::activitiesProperty);
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto tool = agentToolFromString(it.key().toStdString());
        auto activity = agentActivityFromString(it.value().toString().toStdString());
        // Kept only when both the tool and the activity parse.
        if (tool && activity) {
            activities[*tool] = *activity;
        }
    }
    return activities;
}

}  // namespace lumelo

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <iostream>

#include "AppBusObject.h"
#include "AppModel.h"
#include "CommandLine.h"
#include "DiskHookFiles.h"
#include "SystemMusic.h"
#include "lumelo/BusNames.h"
#include "lumelo/JsonSettingsFile.h"
#include "lumelo/platform/BusCommandTransport.h"
#include "lumelo/platform/BusInstance.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/platform/BusScreenSleepSource.h"
#include "lumelo/platform/QtScheduler.h"
#include "lumelo/platform/SettingsLocation.h"
#include "lumelo/platform/SystemClock.h"
#include "lumelo/platform/TerminationSignals.h"

#ifdef LUMELO_WITH_UI
#include <QApplication>

#include "UserInterface.h"
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

using namespace lumelo;

namespace {

std::filesystem::path hookToolPath() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
           "lumelo-hook";
}

// Hands a command URL to the running instance, or starts this program in the
// background to become the instance and perform it.
void openWithThisProgram(const std::string& url, bool) {
    const auto text = QString::fromStdString(url);
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && isAppRunning(bus) && forwardToRunningApp(bus, {text})) {
        return;
    }
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {text});
}

std::map<AgentTool, AgentActivity> runningActivities(const QDBusConnection& bus) {
    std::map<AgentTool, AgentActivity> activities;
    if (!bus.isConnected() || !isAppRunning(bus)) {
        return activities;
    }
    auto call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                               "org.freedesktop.DBus.Properties", "Get");
    call << QString(bus::agentsInterface) << QString("Activities");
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

int runAction(int argc, char** argv, const command_line::Action& action) {
    QCoreApplication app(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    BusNotificationCenter notifications(bus);
    CommandSender sender(busCommandTransport(notifications, bus, openWithThisProgram));
    DiskHookFiles files;
    command_line::Services services{
        .sender = sender,
        .flush = [&] { notifications.flush(); },
        .hookFiles = files,
        .hookToolPath = hookToolPath,
        .runningActivities = [&] { return runningActivities(bus); },
        .announceConnectionsChanged =
            [&] {
                notifications.post(bus::connectionsChangedNotification);
                notifications.flush();
            },
        .home = homeDirectory(),
    };
    return command_line::run(action, std::cout, std::cerr, services);
}

int runApplication(int argc, char** argv, const std::optional<std::string>& url) {
    Application app(argc, argv);
#ifdef LUMELO_WITH_UI
    app.setQuitOnLastWindowClosed(false);
#endif
    const QStringList urls = url ? QStringList{QString::fromStdString(*url)} : QStringList{};
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && isAppRunning(bus)) {
        forwardToRunningApp(bus, urls);
        return 0;
    }

    JsonSettingsFile defaults(defaultsFilePath());
    QtScheduler scheduler;
    auto engine = GlowEngine::forThisMac(defaults, scheduler, systemUptimeClock());

    std::unique_ptr<NotificationCenter> notifications;
    if (bus.isConnected()) {
        notifications = std::make_unique<BusNotificationCenter>(bus);
    } else {
        notifications = std::make_unique<LocalNotificationCenter>();
    }
    BusScreenSleepSource screens(bus, QDBusConnection::systemBus());
    CommandSender sender(busCommandTransport(*notifications, bus));
    DiskHookFiles files;
    AppModel model(std::move(engine), {.notifications = *notifications,
                                       .hookFiles = files,
                                       .hookToolPath = hookToolPath,
                                       .commandSender = &sender,
                                       .screens = &screens,
                                       .makeMusic = systemMusicFactory(scheduler, &app)});
#ifdef LUMELO_WITH_UI
    auto userInterface = installUserInterface(model, defaults);
#endif

    AppBusObject busObject(model, bus);
    if (bus.isConnected()) {
        busObject.registerObject();
    }
    TerminationSignals terminationSignals([&app] { app.quit(); });
    model.didFinishLaunching();
    busObject.watchAgentMonitor();
    // The name says "running, send me notifications": claim it only now that
    // the command observers listen, so no command posted on seeing it is lost.
    if (bus.isConnected() && !claimAppName(bus)) {
        // Another instance won the race for the name; let it do the work.
        forwardToRunningApp(bus, urls);
        return 0;
    }
    if (url) {
        if (auto command = GlowCommand::fromUrl(*url)) {
            model.perform(*command);
        }
    } else if (model.showMainWindow) {
        model.showMainWindow();
    }
    const int status = app.exec();
    model.willTerminate();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    auto action = command_line::parse(arguments);
    if (auto* launch = std::get_if<command_line::Launch>(&action)) {
        return runApplication(argc, argv, launch->url);
    }
    return runAction(argc, argv, action);
}

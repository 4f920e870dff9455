#include <QApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <iostream>

#include "AppModel.h"
#include "CommandLine.h"
#include "DiskHookFileStore.h"
#include "LightChooser.h"
#include "Updater.h"
#include "bus/AppBusObject.h"
#include "lumelo/buildinfo/BuildSettings.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusCommandTransport.h"
#include "lumelo/platform/BusInstance.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/platform/BusScreenSleepSource.h"
#include "lumelo/platform/FileTranscriptWatch.h"
#include "lumelo/platform/HttpsReleaseFeed.h"
#include "lumelo/platform/QtScheduler.h"
#include "lumelo/platform/SettingsLocation.h"
#include "lumelo/platform/Sha256.h"
#include "lumelo/platform/SysfsLeds.h"
#include "lumelo/platform/SystemClock.h"
#include "lumelo/platform/SystemMusic.h"
#include "lumelo/platform/TerminationSignals.h"
#include "lumelo/platform/XdgAutostart.h"
#include "lumelo/storage/JsonSettingsFile.h"
#include "ui/windows/UserInterface.h"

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

// The light of the running application, read from its Light interface.
std::optional<LightChooser::Status> runningLight(const QDBusConnection& bus) {
    if (!bus.isConnected() || !isAppRunning(bus)) {
        return std::nullopt;
    }
    auto property = [&](const char* name) {
        auto call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                                   bus::propertiesInterface, bus::getMember);
        call << QString(bus::lightInterface) << QString(name);
        auto reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::string();
        }
        return reply.arguments().at(0).value<QDBusVariant>().variant().toString().toStdString();
    };
    return LightChooser::Status{property(bus::ledNameProperty), property(bus::ledProblemProperty)};
}

bool useLightInRunningApp(const QDBusConnection& bus, const std::string& name) {
    if (!bus.isConnected() || !isAppRunning(bus)) {
        return false;
    }
    auto call = QDBusMessage::createMethodCall(
        bus::serviceName, bus::objectPath, bus::applicationInterface, bus::activateActionMember);
    call << QString(bus::useLightAction) << QVariantList{QString::fromStdString(name)}
         << QVariantMap();
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

int runAction(int argc, char** argv, const command_line::Action& action) {
    QCoreApplication app(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    QtScheduler scheduler;
    SysfsLeds leds(SysfsLeds::rootFromEnvironment(), QDBusConnection::systemBus(), scheduler,
                   systemUptimeClock());
    JsonSettingsFile defaults(defaultsFilePath());
    BusNotificationCenter notifications(bus);
    CommandSender sender(busCommandTransport(notifications, bus, openWithThisProgram));
    DiskHookFileStore hookFileStore(sha256Hex);
    command_line::Services services{
        .sender = sender,
        .flush = [&] { notifications.flush(); },
        .hookFileStore = hookFileStore,
        .hookToolPath = hookToolPath,
        .runningActivities = [&] { return runningAgentActivities(bus); },
        .announceConnectionsChanged =
            [&] {
                notifications.post(bus::connectionsChangedNotification);
                notifications.flush();
            },
        .home = homeDirectory(),
        .hasSessionBus = bus.isConnected(),
        .leds = &leds,
        .runningLight = [&] { return runningLight(bus); },
        .useLightInRunningApp =
            [&](const std::string& name) { return useLightInRunningApp(bus, name); },
        .defaults = &defaults,
        .readState =
            [] {
                const JsonSettingsFile saved(defaultsFilePath());
                return GlowState::read(saved);
            },
        .notifications = bus.isConnected() ? &notifications : nullptr,
        .runUntilBusGone = [&bus] { runUntilBusGone(bus); },
    };
    return command_line::run(action, std::cout, std::cerr, services);
}

// Hands what this launch asks for to the instance that runs already.
void forward(const QDBusConnection& bus, const command_line::Launch& launch) {
    if (launch.feedback) {
        activateActionOfRunningApp(bus, QString::fromLatin1(bus::feedbackAction));
    } else if (launch.settings) {
        QVariantList parameter;
        if (launch.settings->tab) {
            parameter << QString::fromStdString(std::string(toString(*launch.settings->tab)));
        }
        activateActionOfRunningApp(bus, bus::settingsAction, parameter);
    } else if (!launch.atLogin) {
        forwardToRunningApp(
            bus, launch.url ? QStringList{QString::fromStdString(*launch.url)} : QStringList{});
    }
}

int runApplication(int argc, char** argv, const command_line::Launch& launch) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && isAppRunning(bus)) {
        forward(bus, launch);
        return 0;
    }
    if (!bus.isConnected() && launch.url) {
        // A URL is a command for the running Lumelo, which cannot be told
        // apart from none without a bus: never start a second copy for it.
        std::cerr << command_line::noSessionBusMessage << "\n";
        return 1;
    }

    JsonSettingsFile defaults(defaultsFilePath());
    QtScheduler scheduler;
    const auto clock = systemUptimeClock();
    SysfsLeds leds(SysfsLeds::rootFromEnvironment(), QDBusConnection::systemBus(), scheduler,
                   clock);
    LightChooser light(defaults, leds, scheduler, clock);
    auto engine = GlowEngine::forThisComputer(defaults, scheduler, clock, light.takeDriver());

    std::unique_ptr<NotificationCenter> notifications;
    if (bus.isConnected()) {
        notifications = std::make_unique<BusNotificationCenter>(bus);
    } else {
        notifications = std::make_unique<LocalNotificationCenter>();
    }
    BusScreenSleepSource screens(bus, QDBusConnection::systemBus());
    CommandSender sender(busCommandTransport(*notifications, bus));
    DiskHookFileStore hookFileStore(sha256Hex);
    FileTranscriptWatch transcripts(homeDirectory());
    AppModel model(std::move(engine), {.notifications = *notifications,
                                       .hookFileStore = hookFileStore,
                                       .hookToolPath = hookToolPath,
                                       .commandSender = &sender,
                                       .screens = &screens,
                                       .makeMusic = systemMusicFactory(scheduler, &app),
                                       .light = &light,
                                       .transcripts = &transcripts});
    XdgAutostart autostart(configHome(), QCoreApplication::applicationFilePath().toStdString(),
                           std::string(command_line::autostartArgument));
    HttpsReleaseFeed feed(QString::fromStdString(buildinfo::buildSettings().updateFeedUrl));
    Updater updater({.feed = feed,
                     .settings = defaults,
                     .scheduler = scheduler,
                     .wallClockS = wallClockS,
                     .currentVersion = buildinfo::buildSettings().shortVersion});
    auto userInterface =
        installUserInterface(model, defaults, {.login = &autostart, .updater = &updater});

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
        forward(bus, launch);
        return 0;
    }
    // Only the one running Lumelo writes the settings file: what a kill in
    // the middle of a save left behind is ours to remove.
    removeStaleTemporaries(defaults.path());
    if (launch.feedback) {
        if (model.showFeedbackWindow) {
            model.showFeedbackWindow();
        }
    } else if (launch.url) {
        if (auto command = GlowCommand::fromUrl(*launch.url)) {
            model.perform(*command);
        }
    } else if (launch.settings) {
        if (model.showSettings) {
            model.showSettings(launch.settings->tab);
        }
    } else if (launch.atLogin && model.showsTrayIcon && model.showsTrayIcon()) {
        // A login is not a request to see the window: the tray icon is enough.
    } else if (model.showMainWindow) {
        model.showMainWindow();
    }
    updater.start();
    const int status = app.exec();
    model.willTerminate();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    auto action = command_line::parse(arguments);
    if (auto* launch = std::get_if<command_line::Launch>(&action)) {
        return runApplication(argc, argv, *launch);
    }
    // The help needs no bus (manual pages are made from it at build time).
    if (auto status = command_line::runLocally(action, std::cout, std::cerr)) {
        return *status;
    }
    return runAction(argc, argv, action);
}

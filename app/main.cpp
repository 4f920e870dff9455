#include <QApplication>
#include <QDBusConnection>
#include <QProcess>
#include <iostream>

#include "AppModel.h"
#include "CommandLine.h"
#include "DiskHookFiles.h"
#include "bus/AppBusObject.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusCommandTransport.h"
#include "lumelo/platform/BusInstance.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/platform/BusScreenSleepSource.h"
#include "lumelo/platform/FileTranscriptWatch.h"
#include "lumelo/platform/QtScheduler.h"
#include "lumelo/platform/SettingsLocation.h"
#include "lumelo/platform/Sha256.h"
#include "lumelo/platform/SystemClock.h"
#include "lumelo/platform/SystemMusic.h"
#include "lumelo/platform/TerminationSignals.h"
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

int runAction(int argc, char** argv, const command_line::Action& action) {
    QCoreApplication app(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    BusNotificationCenter notifications(bus);
    CommandSender sender(busCommandTransport(notifications, bus, openWithThisProgram));
    DiskHookFiles files(sha256Hex);
    command_line::Services services{
        .sender = sender,
        .flush = [&] { notifications.flush(); },
        .hookFiles = files,
        .hookToolPath = hookToolPath,
        .runningActivities = [&] { return runningAgentActivities(bus); },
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
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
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
    DiskHookFiles files(sha256Hex);
    FileTranscriptWatch transcripts(homeDirectory());
    AppModel model(std::move(engine), {.notifications = *notifications,
                                       .hookFiles = files,
                                       .hookToolPath = hookToolPath,
                                       .commandSender = &sender,
                                       .screens = &screens,
                                       .makeMusic = systemMusicFactory(scheduler, &app),
                                       .transcripts = &transcripts});
    auto userInterface = installUserInterface(model, defaults);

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

#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "AppModel.h"
#include "CommandLine.h"
#include "DiskHookFileStore.h"
#include "LaunchForwarding.h"
#include "LightChooser.h"
#include "ProgramFolder.h"
#include "Updater.h"
#include "bus/AppBusObject.h"
#include "lumelo/buildinfo/BuildSettings.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/AgentProcessCheck.h"
#include "lumelo/platform/AgentsSocketServer.h"
#include "lumelo/platform/BusCommandTransport.h"
#include "lumelo/platform/BusInstance.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/platform/BusScreenSleepSource.h"
#include "lumelo/platform/FileTranscriptWatch.h"
#include "lumelo/platform/HttpsReleaseFeed.h"
#include "lumelo/platform/InstanceLock.h"
#include "lumelo/platform/PortalMotionPreference.h"
#include "lumelo/platform/QtScheduler.h"
#include "lumelo/platform/SettingsLocation.h"
#include "lumelo/platform/Sha256.h"
#include "lumelo/platform/SystemClock.h"
#include "lumelo/platform/SystemLights.h"
#include "lumelo/platform/SystemMusic.h"
#include "lumelo/platform/TerminationSignals.h"
#include "lumelo/platform/XdgAutostart.h"
#include "lumelo/storage/JsonSettingsFile.h"
#include "ui/windows/UserInterface.h"

using namespace lumelo;

namespace {

// The model whose quit steps still have to run. Qt ends the process with
// exit() when the display connection is lost, bypassing the event loop's
// return; the light is handed back all the same.
AppModel* modelToQuit = nullptr;

// How long a busy instance lock may take to show up as the bus name: the
// time another copy on this bus takes from its lock to its name.
constexpr int kStartingCopyMs = 5000;

void quitStepsAtExit() {
    if (modelToQuit) {
        modelToQuit->willTerminate();
    }
}

std::string holderText(pid_t holder) {
    return holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string();
}

// Why this launch ends without a Lumelo of its own. Started from a desktop
// menu nobody reads its error output: on a screen, a window says it too.
int refuse(const std::string& why) {
    std::cerr << why << "\n";
    const QString platform = QGuiApplication::platformName();
    if (!::isatty(STDERR_FILENO) && platform != QLatin1String("offscreen") &&
        platform != QLatin1String("minimal")) {
        QMessageBox::warning(nullptr, QStringLiteral("Lumelo"), QString::fromStdString(why));
    }
    return 1;
}

// Every resident Lumelo holds the user's instance lock, on a bus or not: the
// bus name tells copies on one bus apart, the lock those on different buses
// or none. A copy on this bus that is still starting holds the lock before it
// claims the name, so a busy lock is given a moment to show up as the name.
// Returns the exit status when this launch ends here.
std::optional<int> becomeTheOnlyInstance(const QDBusConnection& bus,
                                         const command_line::Launch& launch) {
    const QDeadlineTimer patience(kStartingCopyMs);
    for (;;) {
        const InstanceLock lock = lockOnlyInstance();
        switch (lock.outcome) {
            case InstanceLock::Outcome::held:
                return std::nullopt;
            case InstanceLock::Outcome::unusable:
                if (bus.isConnected()) {
                    // The name still keeps a second copy off this bus.
                    std::cerr << "Lumelo can't tell whether it runs elsewhere without this "
                                 "session bus, because "
                              << lock.problem << ".\n";
                    return std::nullopt;
                }
                return refuse(
                    "Lumelo didn't start: without a session bus it can't make sure it is the "
                    "only Lumelo running, because " +
                    lock.problem + ". Fix that, or start Lumelo within your desktop session.");
            case InstanceLock::Outcome::busy:
                if (!bus.isConnected()) {
                    return refuse("Lumelo is running already" + holderText(lock.holder) +
                                  ", and without a session bus this launch can't reach it: use "
                                  "its window or tray icon.");
                }
                if (isAppRunning(bus)) {
                    forwardLaunch(bus, launch);
                    return 0;
                }
                if (patience.hasExpired()) {
                    return refuse("Lumelo is running already" + holderText(lock.holder) +
                                  " but doesn't answer on this session bus, so this launch "
                                  "can't reach it: use its window or tray icon, or quit it and "
                                  "start Lumelo again.");
                }
                QThread::msleep(100);
                break;
        }
    }
}

int runApplication(int argc, char** argv, const command_line::Launch& launch) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && isAppRunning(bus)) {
        forwardLaunch(bus, launch);
        return 0;
    }
    if (!bus.isConnected() && launch.url) {
        // A URL is a command for the running Lumelo, which cannot be told
        // apart from none without a bus: never start a second copy for it.
        std::cerr << command_line::noSessionBusMessage << "\n";
        return 1;
    }
    if (auto ended = becomeTheOnlyInstance(bus, launch)) {
        return *ended;
    }

    JsonSettingsFile defaults(defaultsFilePath());
    // "Once the events at hand are handled": what a burst of changes asks
    // for (a write of the settings, the widgets' reloads) is done once, at
    // its end. Work still waiting when this goes is dropped; the settings'
    // destructor writes what is left.
    QObject burst;
    auto atEndOfBurst = [&burst](std::function<void()> work) {
        QMetaObject::invokeMethod(&burst, std::move(work), Qt::QueuedConnection);
    };
    defaults.deferWrites(atEndOfBurst);
    QtScheduler scheduler;
    const auto clock = systemUptimeClock();
    const auto lights = systemLights({scheduler, clock});
    LightChooser light(defaults, LightProviders(lights), scheduler, clock);
    auto engine = GlowEngine::forThisComputer(defaults, scheduler, clock, light.takeDriver());

    std::unique_ptr<NotificationCenter> notifications;
    BusNotificationCenter* busNotifications = nullptr;
    if (bus.isConnected()) {
        auto center = std::make_unique<BusNotificationCenter>(bus);
        busNotifications = center.get();
        notifications = std::move(center);
    } else {
        notifications = std::make_unique<LocalNotificationCenter>();
    }
    BusScreenSleepSource screens(bus, QDBusConnection::systemBus());
    PortalMotionPreference motion(bus);
    PortalColorScheme colorScheme(bus);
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
                                       .atEndOfBurst = atEndOfBurst,
                                       .saveSettings = [&defaults] { defaults.flush(); },
                                       .transcripts = &transcripts,
                                       .motion = &motion,
                                       .agentGone =
                                           [](const std::string& agentProcess) {
                                               return agentProcessGone(agentProcess);
                                           }});
    // The login entry runs the `lumelo` that people run, not this executable.
    XdgAutostart autostart(configHome(), (programFolder() / "lumelo").string(),
                           std::string(command_line::autostartArgument));
    HttpsReleaseFeed feed(QString::fromStdString(buildinfo::buildSettings().updateFeedUrl));
    Updater updater({.feed = feed,
                     .settings = defaults,
                     .scheduler = scheduler,
                     .wallClockS = wallClockS,
                     .currentVersion = buildinfo::buildSettings().shortVersion});
    // A package's updates come from its package manager, not from the feed.
    const bool ownUpdates = !buildinfo::buildSettings().updatesByPackageManager;
    auto userInterface = installUserInterface(model, defaults,
                                              {.login = &autostart,
                                               .updater = ownUpdates ? &updater : nullptr,
                                               .colorScheme = &colorScheme});

    AppBusObject busObject(model, bus);
    if (bus.isConnected()) {
        busObject.registerObject();
    }
    TerminationSignals terminationSignals([&app, busNotifications] {
        // Whatever backlog of notifications waits is not ours to handle any more.
        if (busNotifications) {
            busNotifications->stopListening();
        }
        // exit(), not quit(): quit() gives up when a window refuses to close,
        // as the main window does without a tray icon.
        QCoreApplication::exit(0);
    });
    model.didFinishLaunching();
    busObject.watchAgentMonitor();
    // The name says "running, send me notifications": claim it only now that
    // the command observers listen, so no command posted on seeing it is lost.
    if (bus.isConnected() && !claimAppName(bus)) {
        // Another instance won the race for the name; let it do the work.
        forwardLaunch(bus, launch);
        return 0;
    }
    // Only the one running Lumelo writes the settings file: what a kill in
    // the middle of a save left behind is ours to remove.
    removeStaleTemporaries(defaults.path());
    // Agents on other machines (an SSH forward) and in containers report
    // here; only the one running Lumelo replaces the socket.
    AgentsSocketServer agentsSocket(
        agentsSocketPath(), thisHostName(),
        [&model](const NotificationInfo& info) { model.agents().receive(info); });
    if (!agentsSocket.isListening() && !agentsSocket.path().empty()) {
        std::cerr << "Lumelo can't hear agents on other machines: " << agentsSocket.problem()
                  << "\n";
    }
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
    if (ownUpdates) {
        updater.start();
    }
    modelToQuit = &model;
    std::atexit(quitStepsAtExit);
    const int status = app.exec();
    model.willTerminate();
    modelToQuit = nullptr;
    return status;
}

}  // namespace

// Lumelo itself, which `lumelo` starts in its own place when it is not
// running yet; with the same arguments, parsed the same way.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    auto action = command_line::parse(arguments);
    if (auto* launch = std::get_if<command_line::Launch>(&action)) {
        return runApplication(argc, argv, *launch);
    }
    std::cerr << "This program is started by lumelo; run lumelo " << arguments.front()
              << " instead.\n";
    return 2;
}

// `lumelo-actions`, run by `lumelo` with its arguments: runs one action and
// exits, or hands a launch to the running Lumelo, or else becomes Lumelo by
// starting the application in its place. It links only Qt Core and D-Bus, so
// that an action does not load the libraries of windows and sound; the
// application with its windows lives in its own executable.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <cstdlib>
#include <iostream>

#include "AgentConnections.h"
#include "CommandLine.h"
#include "DiskHookFileStore.h"
#include "LaunchForwarding.h"
#include "LightChooser.h"
#include "ProgramBeside.h"
#include "ProgramFolder.h"
#include "lumelo/contract/AgentsSocket.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusCommandTransport.h"
#include "lumelo/platform/BusInstance.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/platform/QtScheduler.h"
#include "lumelo/platform/SettingsLocation.h"
#include "lumelo/platform/Sha256.h"
#include "lumelo/platform/SystemClock.h"
#include "lumelo/platform/SystemLights.h"
#include "lumelo/storage/JsonSettingsFile.h"

using namespace lumelo;

namespace {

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

// The agents socket of this computer's Lumelo; empty without a runtime folder.
std::filesystem::path agentsSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    return std::filesystem::path(runtime) / agents_socket::folderName / agents_socket::fileName;
}

// Runs ssh (or the program LUMELO_SSH names in its place) for `lumelo remote`.
int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& input,
               std::string* output) {
    QString program = QString::fromStdString(arguments.front());
    if (const char* ssh = std::getenv("LUMELO_SSH");
        ssh != nullptr && *ssh != '\0' && arguments.front() == "ssh") {
        program = QString::fromLocal8Bit(ssh);
    }
    QStringList rest;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        rest << QString::fromStdString(arguments[i]);
    }
    QProcess process;
    process.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel
                                         : QProcess::ForwardedChannels);
    if (input.empty()) {
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
    } else {
        process.setStandardInputFile(QString::fromStdString(input.string()));
    }
    process.start(program, rest);
    if (!process.waitForStarted(-1)) {
        return -1;
    }
    process.waitForFinished(-1);
    if (output) {
        *output = process.readAllStandardOutput().toStdString();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int runAction(int argc, char** argv, const command_line::Action& action) {
    QCoreApplication app(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    QtScheduler scheduler;
    // Actions only list the lights: nothing to reach on the system bus.
    const auto lights = systemLights({scheduler, systemUptimeClock(), false});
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
        .runningLastReports = [&] { return runningAgentLastReports(bus); },
        .findProgram =
            [](std::string_view name) {
                const char* path = std::getenv("PATH");
                return programOnPath(name, path != nullptr ? path : "");
            },
        .runningWaitingHosts = [&] { return runningWaitingHosts(bus); },
        .announceConnectionsChanged =
            [&] {
                notifications.post(bus::connectionsChangedNotification);
                notifications.flush();
            },
        .home = homeDirectory(),
        .hasSessionBus = bus.isConnected(),
        .lights = LightProviders(lights),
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
        .agentsSocket = agentsSocket,
        .remoteHookToolPath =
            [] {
                return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                       "lumelo-hook-relay";
            },
        .runProgram = runProgram,
    };
    return command_line::run(action, std::cout, std::cerr, services);
}

// A launch reaches the running Lumelo over the bus; only when none runs does
// this process become Lumelo, by replacing itself with the application (same
// process, same arguments, same environment).
int runLaunch(int argc, char** argv, const command_line::Launch& launch) {
    {
        QCoreApplication app(argc, argv);
        auto bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && isAppRunning(bus)) {
            forwardLaunch(bus, launch);
            return 0;
        }
    }
    return becomeProgramBeside(LUMELO_APPLICATION, argv);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    auto action = command_line::parse(arguments);
    if (auto* launch = std::get_if<command_line::Launch>(&action)) {
        return runLaunch(argc, argv, *launch);
    }
    // The help needs no bus (manual pages are made from it at build time).
    if (auto status = command_line::runLocally(action, std::cout, std::cerr)) {
        return *status;
    }
    return runAction(argc, argv, action);
}

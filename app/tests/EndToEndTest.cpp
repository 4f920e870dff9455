// lumelo as a real process on a private session bus, with its own HOME and
// XDG folders, driven the ways users and agents drive it.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "FakeTrayHost.h"
#include "OtherUser.h"
#include "TestSupport.h"
#include "lumelo/agents/AgentCatalog.h"
#include "lumelo/agents/AgentTool.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusNotificationCenter.h"

namespace lumelo {
namespace {

struct ProcessResult {
    int status = -1;
    QString out;
    QString err;
};

// Fixture giving each test its own dbus-daemon and isolated home. The client connection reads the
// app's properties, watches who owns its name and posts notifications, while app_ holds the
// instance started by startApp. SetUp runs after the members are constructed, so bus_ and home_
// already exist when it connects.
class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a running daemon every later step would only run into timeouts, so the test
        // stops here.
        ASSERT_TRUE(bus_.isRunning()) << "dbus-daemon did not start";
        client_ = std::make_unique<QDBusConnection>(bus_.connect("client"));
        // The notification center posts over the same client connection, so it must be created
        // after client_ and is destroyed before it.
        notifications_ = std::make_unique<BusNotificationCenter>(*client_);
    }

    // Two kinds of instance may need stopping: the one the fixture launched, and one that a
    // command-line action started in the background, which no QProcess here holds and which is
    // found only as the owner of the service name.
    void TearDown() override {
        if (app_ && app_->state() != QProcess::NotRunning) {
            app_->kill();
            app_->waitForFinished(10000);
        }
        // ownerPid is 0 while the name is free, so nothing is signalled when no instance remains.
        if (auto pid = ownerPid(); pid > 0) {
            ::kill(pid_t(pid), SIGKILL);  // an instance a command started in the background
        }
    }

    QProcessEnvironment environment() const {
        // The isolated home supplies HOME, the XDG folders and the private bus address. A real
        // display and the xcb platform are added only when a test has set display_, which it must
        // do before startApp.
        auto env = home_.environment(bus_.address());
        if (!display_.isEmpty()) {
            env.insert("DISPLAY", display_);
            env.insert("QT_QPA_PLATFORM", "xcb");
        }
        return env;
    }

    // Starts `lumelo ARGS` as the instance and waits until it owns its name.
    void startApp(const QStringList& arguments = {}) {
        // Calling startApp again replaces app_; the termination test does this after each previous
        // instance has exited.
        app_ = std::make_unique<QProcess>();
        app_->setProcessEnvironment(environment());
        // ForwardedErrorChannel sends the app's stderr to the test log, so its messages appear
        // beside gtest's output.
        app_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_->start(LUMELO_PATH, arguments);
        ASSERT_TRUE(app_->waitForStarted(20000));
        // A started process is not yet reachable: actions sent before it owns the name would find
        // nobody. So the helper polls the bus for up to 30 s until an owner exists.
        ASSERT_TRUE(testing::waitFor([this] { return ownerPid() > 0; }, 30000))
            << "lumelo never claimed its bus name";
    }

    // The environment of a process that finds no session bus.
    QProcessEnvironment environmentWithoutBus() const {
        auto env = environment();
        // The bus address points at a path in the runtime folder where no daemon listens, so
        // connecting fails while HOME, the XDG folders and any display stay as in the bus
        // environment.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.runtimeDir() + "/no-bus");
        return env;
    }

    // Runs a short-lived process to its end.
    ProcessResult run(const QString& program, const QStringList& arguments,
                      const QByteArray& input = {}) {
        // Same as the overload below, with the environment of the fixture's bus.
        return run(environment(), program, arguments, input);
    }
    ProcessResult run(const QProcessEnvironment& env, const QString& program,
                      const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.setProcessEnvironment(env);
        // Nothing waits for the start; a program that fails to start makes waitForFinished return
        // false, leaving status at -1.
        process.start(program, arguments);
        // All input is written, then the write channel closes, so a child reading stdin sees end
        // of file after the payload.
        process.write(input);
        process.closeWriteChannel();
        ProcessResult result;
        // A timeout after 30 s, a crash or a death by signal leaves status at -1, which no test's
        // expected 0, 1 or 2 matches.
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit) {
            result.status = process.exitCode();
        }
        // Output is read after the process ends; QProcess keeps both streams until then.
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    // Runs the built binary as a second, short-lived process against the fixture's bus.
    ProcessResult lumelo(const QStringList& arguments) { return run(LUMELO_PATH, arguments); }

    qint64 ownerPid() const {
        auto* interface = client_->interface();
        // The bus daemon answers which process owns the service name; with no owner the reply is
        // an error, so pid is invalid and the helper returns 0, which tests read as "not running".
        auto pid = interface->servicePid(bus::serviceName);
        return pid.isValid() ? qint64(pid.value()) : 0;
    }

    QVariant property(const char* interface, const char* name) {
        // A standard Properties Get call, blocking up to 10 s.
        auto call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                                   bus::propertiesInterface, bus::getMember);
        call << QString(interface) << QString(name);
        auto reply = client_->call(call, QDBus::Block, 10000);
        // Any error reply, such as no owner or an unknown property, yields an invalid QVariant. It
        // equals no expected value, so waitFor loops keep polling instead of passing by accident.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return {};
        }
        // The reply's single argument wraps the value in a D-Bus variant; it is unwrapped so tests
        // compare plain values such as QVariant(0.4).
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }
    QVariant light(const char* name) { return property(bus::lightInterface, name); }

    // Lies under the isolated config home. The no-bus tests read the holder's process id from its
    // lock file, and one test makes this folder writable by everyone.
    QString lockFolder() const { return home_.configHome() + "/com.quarnfield.lumelo/instance"; }
    // Whether `process` comes to hold the instance lock (its id is written there).
    bool waitForLockHolder(const QProcess& process) {
        // processId is 0 before the process starts, and an empty or unreadable file parses to 0.
        // The positivity check keeps those two from matching each other.
        return testing::waitFor([&] {
            QFile lock(lockFolder() + "/lock");
            return process.processId() > 0 && lock.open(QIODevice::ReadOnly) &&
                   lock.readAll().trimmed().toLongLong() == process.processId();
        });
    }

    bool waitForLight(const char* name, const QVariant& expected) {
        // Uses waitFor's default timeout. The comparison is QVariant equality, so a double must
        // match exactly what the app reports.
        return testing::waitFor([&] { return light(name) == expected; });
    }

    // Members are destroyed in reverse order (app_, notifications_, client_, then home_ and bus_),
    // so the client connection is gone before its daemon stops.
    testing::PrivateBus bus_;
    testing::IsolatedHome home_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<BusNotificationCenter> notifications_;
    std::unique_ptr<QProcess> app_;
    QString display_;  // an X display for the app; offscreen when empty
};

// Processes a test starts, and the test itself, never see an agent folder of
// whoever runs the tests, whatever the catalog adds.
TEST(IsolatedHome, ClearsEveryAgentFolderVariable) {
    std::vector<QByteArray> variables;
    // Each catalog entry that names a folder variable gets it set to a made-up path in this
    // process, so the isolation has something real to clear.
    for (const AgentProfile& agent : agentCatalog) {
        if (!agent.folderVariable.empty()) {
            variables.emplace_back(agent.folderVariable.data(),
                                   qsizetype(agent.folderVariable.size()));
            qputenv(variables.back().constData(), "/somebody/real/folder");
        }
    }
    // A catalog without folder variables would make the checks below pass vacuously.
    ASSERT_FALSE(variables.empty());
    // A snapshot of the real environment, used at the end to put back the variables
    // applyToThisProcess changes, for the tests that follow.
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    testing::IsolatedHome home;
    // The address is only written into the environment, never connected to.
    const QProcessEnvironment children = home.environment("unix:path=/nowhere");
    home.applyToThisProcess();
    // Both the environment handed to children and this process's own must lack each variable.
    for (const QByteArray& variable : variables) {
        EXPECT_FALSE(children.contains(QString::fromLatin1(variable))) << variable.constData();
        EXPECT_FALSE(qEnvironmentVariableIsSet(variable.constData())) << variable.constData();
    }
    // Only these three are restored; the agent folder variables remain unset, as the expectations
    // above required.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        qputenv(name, before.value(name).toUtf8());
    }
}

TEST_F(EndToEnd, LaunchAsksForReloadsThenRunsTheLight) {
    // Recording starts before the launch so the first notifications the instance posts are caught.
    testing::SignalRecorder posted(*client_, bus::notificationsInterface, bus::postedMember);
    startApp();
    ASSERT_TRUE(testing::waitFor([&] { return posted.messages.size() >= 2; }));
    QStringList order;
    for (const auto& message : posted.messages) {
        // The second argument is the info map. An empty map is recorded as a reload of all kinds
        // and a non-empty one as one kind, e.g. "<reload controls name> all".
        auto info = qdbus_cast<QVariantMap>(message.arguments().at(1));
        order << message.arguments().at(0).toString() + (info.isEmpty() ? " all" : " one");
    }
    // Only the first two posts are checked: controls before timelines, both for all kinds.
    EXPECT_EQ(order.mid(0, 2), (QStringList{QString(bus::reloadControlsNotification) + " all",
                                            QString(bus::reloadTimelinesNotification) + " all"}));
    EXPECT_EQ(light(bus::isOnProperty), QVariant(true));
    EXPECT_EQ(light(bus::effectProperty), QVariant("steady"));
    EXPECT_EQ(light(bus::isHardwareProperty), QVariant(false));
    EXPECT_EQ(light(bus::agentActivityProperty), QVariant("idle"));
    // The level is set by the effect runner some time after start, so it is polled, while the
    // other properties are read once.
    EXPECT_TRUE(waitForLight(bus::levelProperty, QVariant(1.0)));  // the runner lit the steady glow
}

TEST_F(EndToEnd, CommandNotificationsDriveTheLightAndJunkIsIgnored) {
    startApp();
    // Recording starts after the launch, so only changes caused by the commands below are seen.
    testing::SignalRecorder changes(*client_, bus::propertiesInterface,
                                    bus::propertiesChangedMember);
    auto command = [&](const char* name) {
        // A command is a notification whose name is the command prefix followed by the command,
        // e.g. "off" or "brightness.40".
        notifications_->post(std::string(bus::commandNotificationPrefix) + name);
    };
    command("off");
    // Switching off first gives a known state, so the check after the candle effect shows that an
    // effect turns the light back on.
    ASSERT_TRUE(waitForLight(bus::isOnProperty, false));

    // Junk of every kind: unobserved names, wrong shapes, broken agent reports.
    command("brightness.37");
    command("open");
    command("effect.Candle");
    // Built by hand to carry only the name, without the info map that posted notifications carry
    // as their second argument.
    auto wrongShape = QDBusMessage::createSignal(bus::notificationsPath,
                                                 bus::notificationsInterface, bus::postedMember);
    wrongShape << QString(bus::commandNotificationPrefix) + "on";
    client_->send(wrongShape);
    // An agent report whose source is a number instead of a string.
    notifications_->post(bus::agentNotification, {{"source", std::int64_t(4)}});
    // A known source with a state the app does not accept; agent activity must still read idle
    // afterwards.
    notifications_->post(bus::agentNotification,
                         {{"source", std::string("claude")}, {"state", std::string("asleep")}});

    // All the junk was sent on the same client connection before this, so the bus delivers it
    // first.
    command("effect.candle");
    ASSERT_TRUE(waitForLight(bus::effectProperty, "candle"));
    EXPECT_EQ(light(bus::isOnProperty), QVariant(true));  // an effect switches the light on
    command("brightness.40");
    // The command's percentage divided by 100: 40 gives 0.4.
    ASSERT_TRUE(waitForLight(bus::brightnessProperty, 0.4));
    EXPECT_EQ(light(bus::agentActivityProperty), QVariant("idle"));
    // None of the junk may have ended the instance.
    EXPECT_EQ(app_->state(), QProcess::Running);

    // Besides the property value, a PropertiesChanged signal must have carried the new brightness
    // in its changed-properties map (argument 1), since clients watching the bus depend on that
    // signal.
    ASSERT_TRUE(testing::waitFor([&] {
        for (const auto& message : changes.messages) {
            auto changed = qdbus_cast<QVariantMap>(message.arguments().at(1));
            if (changed.value(bus::brightnessProperty) == QVariant(0.4)) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(EndToEnd, UrlsReachTheRunningInstanceThroughASecondProcess) {
    startApp();
    // Recorded so the end of the test can show that every later launch handed over to this process
    // instead of replacing it.
    const auto pid = ownerPid();
    // The second process exits 0 once it has passed the URL on; the change then shows on the first
    // instance.
    EXPECT_EQ(lumelo({"lumelo://brightness.60"}).status, 0);
    ASSERT_TRUE(waitForLight(bus::brightnessProperty, 0.6));
    for (const char* ignored : {"lumelo://brightness.0", "lumelo://brightness.", "lumelo://",
                                "http://brightness.20", "lumelo://effect.Candle"}) {
        SCOPED_TRACE(ignored);
        // Malformed, foreign-scheme or unknown URLs still give exit status 0 from the handing-over
        // process.
        EXPECT_EQ(lumelo({ignored}).status, 0);
    }
    EXPECT_EQ(lumelo({"lumelo://brightness.1"}).status, 0);
    // Brightness 1% becomes 0.05, the floor the app applies; the command-line table shows the same
    // for 2.
    ASSERT_TRUE(waitForLight(bus::brightnessProperty, 0.05));
    EXPECT_EQ(lumelo({}).status, 0);  // a plain second launch only activates the first
    EXPECT_EQ(lumelo({"open"}).status, 0);

    // The same control through the application interface's ActivateAction: action name, parameter
    // list, platform data.
    auto action = QDBusMessage::createMethodCall(
        bus::serviceName, bus::objectPath, bus::applicationInterface, bus::activateActionMember);
    action << QString("effect.heartbeat") << QVariantList() << QVariantMap();
    EXPECT_EQ(client_->call(action).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForLight(bus::effectProperty, "heartbeat"));
    // The same process still owns the name.
    EXPECT_EQ(ownerPid(), pid);
    EXPECT_EQ(app_->state(), QProcess::Running);
}

TEST_F(EndToEnd, FeedbackOpensInTheRunningInstanceOrStartsOne) {
    startApp({"feedback"});  // nobody ran: this process became Lumelo
    const auto pid = ownerPid();
    EXPECT_EQ(lumelo({"feedback"}).status, 0);  // handed over, and gone
    EXPECT_EQ(lumelo({"feedback"}).status, 0);
    // Neither handover replaced the owner.
    EXPECT_EQ(ownerPid(), pid);
    EXPECT_EQ(app_->state(), QProcess::Running);
}

TEST_F(EndToEnd, CommandLineActionsWithTheAppRunning) {
    startApp();
    struct Row {
        QStringList arguments;
        const char* property;
        QVariant expected;
    };
    // Each row runs in a second process and is followed by a wait for its property. "2" is raised
    // to the 0.05 floor, and toggle turns the light that brightness left on to off.
    const Row rows[] = {
        {{"brightness", "30"}, bus::brightnessProperty, 0.3},
        {{"brightness", "2"}, bus::brightnessProperty, 0.05},
        {{"toggle"}, bus::isOnProperty, false},
        {{"on"}, bus::isOnProperty, true},
        {{"effect", "pulse"}, bus::effectProperty, "pulse"},
        {{"off"}, bus::isOnProperty, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        EXPECT_EQ(lumelo(row.arguments).status, 0);
        EXPECT_TRUE(waitForLight(row.property, row.expected));
    }
    // A non-numeric value is a usage error with status 2, apart from status 1, which the other
    // tests get for failures at run time.
    EXPECT_EQ(lumelo({"brightness", "much"}).status, 2);
}

TEST_F(EndToEnd, ACommandLineActionStartsTheAppWhenItIsNotRunning) {
    // The fixture has started nothing yet.
    ASSERT_EQ(ownerPid(), 0);
    // The command starts an instance in the background and still returns 0. That instance is not
    // app_, which is why TearDown also kills by owner pid.
    EXPECT_EQ(lumelo({"effect", "candle"}).status, 0);
    ASSERT_TRUE(testing::waitFor([this] { return ownerPid() > 0; }, 30000));
    EXPECT_TRUE(waitForLight(bus::effectProperty, "candle"));
    EXPECT_EQ(light(bus::isOnProperty), QVariant(true));
    ::kill(pid_t(ownerPid()), SIGTERM);
    // Waits until the name is released after SIGTERM, so TearDown finds no owner.
    EXPECT_TRUE(testing::waitFor([this] { return ownerPid() == 0; }));
}

TEST_F(EndToEnd, StatusFollowPrintsAJsonLineAfterEachReloadUntilTheBusGoes) {
    // A bus of the test's own, so that it can take it away.
    auto bus = std::make_unique<testing::PrivateBus>();
    // A bus apart from bus_, so that resetting it stops only this daemon.
    ASSERT_TRUE(bus->isRunning());
    BusNotificationCenter poster(bus->connect("poster"));
    // The folder where the saved light state lives; the test writes defaults.json there itself,
    // with no app running.
    const QString folder = home_.configHome() + "/com.quarnfield.lumelo";
    QDir().mkpath(folder);
    auto save = [&](const QByteArray& json) {
        // WriteOnly truncates the file, and it closes when `file` leaves the lambda, so each save
        // is complete before the next post.
        QFile file(folder + "/defaults.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    };
    // Read at the follower's start: brightness 0.4 appears as "40% brightness".
    save(R"({"isOn": true, "effect": "candle", "brightness": 0.4})");

    QProcess follow;
    follow.setProcessEnvironment(home_.environment(bus->address()));
    follow.start(LUMELO_PATH, {"status", "--follow", "--json"});
    // Waits for a whole line, checks that it parses as JSON and ends in a newline, and returns its
    // tooltip field.
    auto nextLine = [&] {
        EXPECT_TRUE(testing::waitFor([&] { return follow.canReadLine(); }));
        QJsonParseError error;
        const auto line = follow.readLine();
        const auto document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(line.endsWith('\n'));
        return document.object().value("tooltip").toString();
    };
    EXPECT_EQ(nextLine(), "Candle, 40% brightness");

    struct Row {
        QByteArray saved;
        const char* name;
        NotificationInfo info;
        const char* expected;
    };
    // Keys missing from the file take their defaults: {"isOn": false} prints "Off", {"effect":
    // "beacon"} prints 100% brightness, and an unparseable file gives "Steady, 100% brightness".
    // Rows with an empty info map are reloads of all kinds.
    const Row rows[] = {
        {R"({"isOn": false})",
         bus::reloadControlsNotification,
         {{"kind", std::string(bus::powerControlKind)}},
         "Off"},
        {R"({"effect": "pulse", "brightness": 0.6})",
         bus::reloadTimelinesNotification,
         {{"kind", std::string(bus::widgetKind)}},
         "Pulse, 60% brightness"},
        {"not json", bus::reloadTimelinesNotification, {}, "Steady, 100% brightness"},
        {R"({"effect": "beacon"})", bus::reloadControlsNotification, {}, "Beacon, 100% brightness"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        // A request for another kind, after a change it must not print.
        save(R"({"effect": "music"})");
        // The file now holds "music" and a reload for an unrelated kind is posted; if the follower
        // printed on it, nextLine would return a Music tooltip instead of the row's expected one.
        poster.post(bus::reloadTimelinesNotification, {{"kind", std::string("some.other.kind")}});
        // Saved before the matching post, so the reload that post causes reads this content.
        save(row.saved);
        poster.post(row.name, row.info);
        EXPECT_EQ(nextLine(), row.expected);
    }

    // Destroying the private bus stops its daemon. The follower must then exit normally with
    // status 0 and leave no further line.
    bus.reset();
    ASSERT_TRUE(follow.waitForFinished(20000));
    EXPECT_EQ(follow.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(follow.exitCode(), 0);
    EXPECT_FALSE(follow.canReadLine());
}

TEST_F(EndToEnd, SettingsOpenOnTheTabAskedFor) {
    testing::VirtualDisplay x;
    if (!x.isRunning()) {
        GTEST_SKIP() << "Xvfb did not start";
    }
    // Must be set before startApp, since environment() reads it.
    display_ = x.display();
    auto shown = [&](const QString& name) {
        // Polls the window titles the virtual display reports.
        return testing::waitFor([&] { return x.windowNames().contains(name); });
    };
    // Started at login on a desktop without a tray: the window keeps it in reach.
    startApp({"--autostart"});
    EXPECT_TRUE(shown("Lumelo"));

    EXPECT_EQ(lumelo({"settings", "about"}).status, 0);
    EXPECT_TRUE(shown("Lumelo Settings - About")) << x.windowNames().join(", ").toStdString();
    EXPECT_EQ(lumelo({"settings", "agents"}).status, 0);
    EXPECT_TRUE(shown("Lumelo Settings - Agents"));
    // An unknown tab name is a usage error (status 2), and the running instance stays up.
    EXPECT_EQ(lumelo({"settings", "privacy"}).status, 2);
    EXPECT_EQ(app_->state(), QProcess::Running);
}

TEST_F(EndToEnd, TheTrayIconWaitsForALateTrayAndRegistersAgainWhenItRestarts) {
    testing::VirtualDisplay x;
    if (!x.isRunning()) {
        GTEST_SKIP() << "Xvfb did not start";
    }
    display_ = x.display();
    // Login: Lumelo starts before the panel. Without a tray the window keeps it in reach.
    startApp();
    EXPECT_TRUE(testing::waitFor([&] { return x.windowNames().contains("Lumelo"); }));

    QString item;
    {
        // The block's end destroys this host, standing in for a panel that exits.
        testing::FakeTrayHost panel(bus_, "panel");
        ASSERT_TRUE(panel.isRunning());
        // Exactly one item is registered with the first host.
        ASSERT_TRUE(testing::waitFor([&] { return panel.items().size() == 1; }));
        item = panel.items().first();
        // The item name is a live bus name while the panel runs.
        EXPECT_TRUE(client_->interface()->isServiceRegistered(item).value());
    }
    // The panel restarts: a new watcher, which hears of the icon again.
    testing::FakeTrayHost restarted(bus_, "panel-again");
    ASSERT_TRUE(restarted.isRunning());
    // Waits for any item, then requires exactly one, so the icon is not registered twice with the
    // new host.
    ASSERT_TRUE(testing::waitFor([&] { return !restarted.items().isEmpty(); }));
    EXPECT_EQ(restarted.items().size(), 1);
    EXPECT_TRUE(client_->interface()->isServiceRegistered(restarted.items().first()).value());
    EXPECT_EQ(app_->state(), QProcess::Running);
}

TEST_F(EndToEnd, WithoutASessionBusOneLumeloRunsAndActionsSaySo) {
    // One environment shared by the resident instance and every later attempt, so they use the
    // same lock folder.
    const auto env = environmentWithoutBus();
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(LUMELO_PATH, {});
    ASSERT_TRUE(first.waitForStarted(20000));
    // It holds its lock once it runs; a second plain launch finds it taken.
    ASSERT_TRUE(waitForLockHolder(first));
    // Returns the exit code and stderr, waiting up to 30 s.
    auto runWithoutBus = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(LUMELO_PATH, arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    };
    // A plain launch, a command, a URL and feedback: with no bus, none can reach the resident
    // instance, so each must exit 1 and explain why on stderr.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"on"}, QStringList{"lumelo://off"}, QStringList{"feedback"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const auto [status, err] = runWithoutBus(arguments);
        EXPECT_EQ(status, 1);
        EXPECT_FALSE(err.trimmed().isEmpty());
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    // terminate sends SIGTERM; exit code 0 shows the instance quit through its normal steps.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(EndToEnd, OneResidentLumeloWhetherOnTheBusOrNot) {
    struct Row {
        const char* label;
        bool firstOnBus;
        bool secondOnBus;
        QString says;
    };
    // Both orders of on-bus and off-bus launches; the second process's message differs depending
    // on which side it is on.
    const Row rows[] = {
        {"the first on the bus, then one without", true, false, "running already"},
        {"the first without the bus, then one on it", false, true,
         "doesn't answer on this session bus"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        QProcess first;
        // Only the bus address differs between the two environments, so both processes share one
        // lock folder.
        first.setProcessEnvironment(row.firstOnBus ? environment() : environmentWithoutBus());
        first.start(LUMELO_PATH, {});
        // The first process takes the lock whether or not it reached a bus.
        ASSERT_TRUE(waitForLockHolder(first));
        const auto second =
            run(row.secondOnBus ? environment() : environmentWithoutBus(), LUMELO_PATH, {});
        // In both orders the second exits 1 and leaves the first running.
        EXPECT_EQ(second.status, 1);
        EXPECT_TRUE(second.err.contains(row.says)) << second.err.toStdString();
        EXPECT_EQ(first.state(), QProcess::Running);
        first.terminate();
        ASSERT_TRUE(first.waitForFinished(20000));
    }
}

TEST_F(EndToEnd, WithoutABusALockThatCantBeTrustedKeepsLumeloFromStarting) {
    // A lock folder anyone may change (made so by hand): no lock can be trusted there.
    ASSERT_TRUE(QDir().mkpath(lockFolder()));
    // Mode 0777 lets any user change the folder's contents.
    ASSERT_EQ(::chmod(lockFolder().toLocal8Bit().constData(), 0777), 0);
    const auto refused = run(environmentWithoutBus(), LUMELO_PATH, {});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("didn't start")) << refused.err.toStdString();
    // The message quotes the folder path, which is followed directly by the closing quote.
    EXPECT_TRUE(refused.err.contains(lockFolder() + "\" can be changed by other users"))
        << refused.err.toStdString();

    // On the bus its name still keeps it single: it runs.
    startApp();
    // With the bus available, the untrusted lock folder does not stop commands from working.
    EXPECT_EQ(lumelo({"on"}).status, 0);
    EXPECT_TRUE(waitForLight(bus::isOnProperty, true));
}

TEST_F(EndToEnd, AnotherUserCannotKeepLumeloFromStarting) {
    std::string whyNot;
    // Fills whyNot when no second account is usable, and the test is then skipped with that
    // reason.
    const auto other = testing::otherUser(&whyNot);
    if (!other) {
        GTEST_SKIP() << whyNot;
    }
    // A shared temporary folder where the other user holds every lock name
    // an older Lumelo would have fallen back to.
    QTemporaryDir shared;
    // Mode 01777 is writable by all, with the sticky bit, the same as a shared temporary folder.
    ASSERT_TRUE(::chmod(shared.path().toLocal8Bit().constData(), 01777) == 0);
    auto withoutBus = environmentWithoutBus();
    // With no runtime folder and TMPDIR pointing at the shared folder, the temporary directory is
    // the only place left for a lock.
    withoutBus.remove("XDG_RUNTIME_DIR");
    withoutBus.insert("TMPDIR", shared.path());
    QProcess planter;
    planter.setChildProcessModifier([uid = other->uid, gid = other->gid] {
        // Runs in the child between fork and exec: supplementary groups are dropped, then the
        // group and then the user, since after setuid the process may no longer change its group.
        // If any step fails the child exits 125, so the script never runs as this user.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(125);
        }
    });
    // The system's python, which any user may run.
    planter.start(
        "/usr/bin/python3",
        {"-c",
         "import fcntl, os, sys, time\n"
         "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)\n"
         "fcntl.flock(fd, fcntl.LOCK_EX)\n"
         "print('planted', flush=True)\n"
         "time.sleep(600)\n",
         QStringLiteral("%1/com.quarnfield.lumelo-%2.lock").arg(shared.path()).arg(::getuid())});
    // The script prints only after flock succeeds, so readable output means the other user holds
    // the lock on the file named with this user's uid.
    ASSERT_TRUE(planter.waitForReadyRead(10000)) << "the other user could not plant a lock";

    QProcess app;
    app.setProcessEnvironment(withoutBus);
    app.start(LUMELO_PATH, {});
    // Lumelo still becomes a lock holder, so the planted file held by the other user does not stop
    // it.
    EXPECT_TRUE(waitForLockHolder(app));
    EXPECT_EQ(app.state(), QProcess::Running);
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(20000));
    // The planter would sleep for 600 s, so it is killed rather than waited for.
    planter.kill();
    planter.waitForFinished(5000);
}

TEST_F(EndToEnd, WithoutHomeTheAppAndTheAgentsListStillWork) {
    auto env = environment();
    env.remove("HOME");
    // The first round runs with HOME removed; the second sets it to an empty string, which stays
    // set for the app launch below.
    for (const char* value : {"unset", ""}) {
        SCOPED_TRACE(value);
        if (QString(value).isEmpty()) {
            env.insert("HOME", "");
        }
        QProcess agents;
        agents.setProcessEnvironment(env);
        agents.start(LUMELO_PATH, {"agents"});
        ASSERT_TRUE(agents.waitForFinished(30000));
        EXPECT_EQ(agents.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agents.exitCode(), 0) << agents.readAllStandardError().toStdString();
        // The output begins with the first agent's status line, so the catalog was listed without
        // a home folder.
        EXPECT_TRUE(agents.readAllStandardOutput().startsWith("Claude Code: "));
    }
    // Started by hand instead of through startApp, which would rebuild the environment with HOME.
    app_ = std::make_unique<QProcess>();
    app_->setProcessEnvironment(env);
    app_->start(LUMELO_PATH, {});
    ASSERT_TRUE(testing::waitFor([this] { return ownerPid() > 0; }, 30000));
    EXPECT_EQ(lumelo({"effect", "candle"}).status, 0);
    EXPECT_TRUE(waitForLight(bus::effectProperty, "candle"));
    // The saved state goes to the XDG config home, which the environment still provides.
    EXPECT_TRUE(testing::waitFor([&] {
        return QFile::exists(home_.configHome() + "/com.quarnfield.lumelo/defaults.json");
    }));
}

TEST_F(EndToEnd, TheDesktopEntryHandlesLumeloUrls) {
    if (QStandardPaths::findExecutable("gio").isEmpty()) {
        GTEST_SKIP() << "gio is not installed";
    }
    // The desktop entry as installed, found through the XDG data folders, with
    // `lumelo` on the PATH as it would be after `cmake --install`.
    const QString data = home_.home() + "/.local/share";
    QDir().mkpath(data + "/applications");
    ASSERT_TRUE(
        QFile::copy(LUMELO_DESKTOP_ENTRY, data + "/applications/com.quarnfield.lumelo.desktop"));
    // The per-user handler list in the config home maps the lumelo scheme to the copied entry.
    QFile mimeApps(home_.configHome() + "/mimeapps.list");
    ASSERT_TRUE(mimeApps.open(QIODevice::WriteOnly));
    mimeApps.write(
        "[Default Applications]\nx-scheme-handler/lumelo=com.quarnfield.lumelo.desktop\n");
    mimeApps.close();

    QProcess gio;
    auto env = environment();
    env.insert("XDG_DATA_HOME", data);
    // Data folders are limited to this one, so the copied entry is the only one gio can find.
    env.insert("XDG_DATA_DIRS", data);
    // The build folder goes first on PATH so a bare `lumelo` resolves to the binary under test.
    env.insert("PATH", QFileInfo(LUMELO_PATH).absolutePath() + ":" + env.value("PATH"));
    gio.setProcessEnvironment(env);
    gio.start("gio", {"open", "lumelo://effect.candle"});
    ASSERT_TRUE(gio.waitForFinished(30000));
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    // No instance ran before; the handler's launch becomes one.
    ASSERT_TRUE(testing::waitFor([this] { return ownerPid() > 0; }, 30000));
    EXPECT_TRUE(waitForLight(bus::effectProperty, "candle"));
}

TEST_F(EndToEnd, TheHookToolDrivesTheAgentActivity) {
    // Creating the folder lets connecting succeed; the agents listing reports a tool without its
    // folder as not installed.
    QDir(home_.home()).mkpath(".claude");
    startApp();
    ASSERT_EQ(lumelo({"agents", "connect", "claude"}).status, 0);
    // Runs the hook tool with arguments and stdin and expects status 0 each time.
    auto hook = [&](const QStringList& arguments, const QByteArray& input = {}) {
        EXPECT_EQ(run(LUMELO_HOOK_PATH, arguments, input).status, 0);
    };
    // This form takes the event as JSON on stdin; PreToolUse marks the session working.
    hook({"claude"}, R"({"hook_event_name":"PreToolUse","session_id":"s1"})");
    ASSERT_TRUE(waitForLight(bus::agentActivityProperty, "working"));
    auto activities =
        qdbus_cast<QVariantMap>(property(bus::agentsInterface, bus::activitiesProperty));
    EXPECT_EQ(activities.value("claude"), QVariant("working"));
    EXPECT_TRUE(lumelo({"agents"}).out.startsWith("Claude Code: Connected · working\n"));
    // This form takes the state and session as arguments. The overall activity reads needsYou
    // while the stdin-driven session is still working, so waiting takes precedence.
    hook({"opencode", "waiting", "s2"});
    ASSERT_TRUE(waitForLight(bus::agentActivityProperty, "needsYou"));
    hook({"opencode", "ended", "s2"});
    hook({"claude"}, R"({"hook_event_name":"SessionEnd","session_id":"s1"})");
    // Only after both sessions end does the activity fall back to idle.
    EXPECT_TRUE(waitForLight(bus::agentActivityProperty, "idle"));
}

// Agents on other machines reach the app through its agents socket (an SSH
// forward in real life): the relay writes there, and the views say on which
// host a session waits.
TEST_F(EndToEnd, AgentsOnOtherMachinesReportThroughTheAgentsSocket) {
    QDir(home_.home()).mkpath(".claude");
    startApp();
    ASSERT_EQ(lumelo({"agents", "connect", "claude"}).status, 0);
    const QString socket = home_.runtimeDir() + "/lumelo/agents.sock";
    ASSERT_TRUE(testing::waitFor([&] { return QFileInfo(socket).exists(); }));
    // Clearing the owner's read and write bits must leave nothing, so no one but the owner may use
    // the socket.
    EXPECT_EQ(QFileInfo(socket).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    auto env = environment();
    // The relay reads its socket path from this variable.
    env.insert("LUMELO_AGENTS_SOCKET", socket);
    // This machine's own name counts as this machine.
    EXPECT_EQ(run(env, LUMELO_HOOK_RELAY_PATH, {"claude"},
                  R"({"hook_event_name":"Stop","session_id":"s1"})")
                  .status,
              0);
    // A Stop event is reported as the session needing the user.
    ASSERT_TRUE(waitForLight(bus::agentActivityProperty, "needsYou"));
    EXPECT_TRUE(lumelo({"agents"}).out.startsWith("Claude Code: Connected · needs you\n"));

    // The same session identifier on another machine is another session.
    QProcess forward;  // what sshd does with a RemoteForward: a peer of this user
    forward.setProcessEnvironment(env);
    // Connects to the socket and sends its stdin as one write, from a process of the same user.
    forward.start("python3", {"-c",
                              "import socket,sys; s=socket.socket(socket.AF_UNIX); "
                              "s.connect(sys.argv[1]); s.sendall(sys.stdin.buffer.read())",
                              socket});
    // One newline-terminated JSON line with its own host field, so s1 here and s1 on devbox count
    // as two sessions.
    forward.write(R"({"source":"claude","state":"waiting","session":"s1","host":"devbox"})"
                  "\n");
    forward.closeWriteChannel();
    ASSERT_TRUE(forward.waitForFinished(30000));
    ASSERT_TRUE(testing::waitFor([&] {
        return lumelo({"agents"})
            .out.startsWith("Claude Code: Connected · needs you here and on devbox\n");
    }));
    EXPECT_TRUE(lumelo({"status"}).out.endsWith(" · needs you here and on devbox\n"));
    // Ending the local s1 leaves only the devbox session waiting.
    EXPECT_EQ(run(env, LUMELO_HOOK_RELAY_PATH, {"claude", "ended", "s1"}).status, 0);
    EXPECT_TRUE(testing::waitFor([&] {
        return lumelo({"agents"}).out.startsWith("Claude Code: Connected · needs you on devbox\n");
    }));
}

// Hundreds of sessions start and end at once on a busy machine; some of
// their agents go without any `ended` at all. The light ends idle: the lost
// ends are made up for by the agents being gone.
TEST_F(EndToEnd, TheLightEndsIdleAfterABurstOfSessionsThatEnd) {
    startApp();
    // 200 background subshells each start session s<i>. Those where i is not a multiple of 10 also
    // end it, so 20 sessions (10, 20 … 200) never send an end. Each hook runs under nice and is
    // bounded at 60 s by timeout.
    const QString burst = R"(
hook=$1
for i in $(seq 200); do
  (
    printf '{"hook_event_name":"PreToolUse","session_id":"s%d"}' "$i" |
      nice -n 19 timeout 60 "$hook" claude
    if [ $((i % 10)) -ne 0 ]; then
      printf '{"hook_event_name":"SessionEnd","session_id":"s%d"}' "$i" |
        nice -n 19 timeout 60 "$hook" claude
    fi
  ) &
done
wait
)";
    // The hook path becomes $1, with "sh" filling $0.
    ASSERT_EQ(run("/bin/sh", {"-c", burst, "sh", LUMELO_HOOK_PATH}).status, 0);
    // The sessions without an end are still working until their agents are
    // found gone, at the monitor's next refresh (every 15 s).
    EXPECT_EQ(light(bus::agentActivityProperty), QVariant("working"));
    // Waits up to 60 s, beyond the next refresh, for the unended sessions to be dropped.
    EXPECT_TRUE(testing::waitFor(
        [&] { return light(bus::agentActivityProperty) == QVariant("idle"); }, 60000));
}

TEST_F(EndToEnd, AgentsConnectAndDisconnectOnRealFiles) {
    QDir(home_.home()).mkpath(".claude");
    QDir(home_.home()).mkpath(".codex");
    // Unparseable JSON in the second tool's hooks file makes connecting it fail further down.
    QFile codex(home_.home() + "/.codex/hooks.json");
    ASSERT_TRUE(codex.open(QIODevice::WriteOnly));
    codex.write("{ not json");
    codex.close();
    startApp();

    auto listed = lumelo({"agents"});
    EXPECT_EQ(listed.status, 0);
    QStringList statusLines;
    for (const QString& line : listed.out.split('\n', Qt::SkipEmptyParts)) {
        // Indented lines are details under a status line and are skipped.
        if (!line.startsWith(' ')) {
            statusLines << line;
        }
    }
    EXPECT_EQ(statusLines.mid(0, 3).join('\n'),
              "Claude Code: Not connected · ~/.claude/settings.json\n"
              "Codex: Not connected · ~/.codex/hooks.json\n"
              "OpenCode: Not installed");
    // One status line per tool.
    EXPECT_EQ(statusLines.size(), qsizetype(allAgentTools.size()));
    // The running application answers what it last heard.
    EXPECT_TRUE(listed.out.contains(" · no report since Lumelo started\n"))
        << listed.out.toStdString();

    auto connected = lumelo({"agents", "connect", "claude"});
    EXPECT_EQ(connected.status, 0);
    EXPECT_EQ(connected.out, "Claude Code: Connected · idle\n");
    QFile settings(home_.home() + "/.claude/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString hookPath = QFileInfo(LUMELO_PATH).absolutePath() + "/lumelo-hook";
    // The settings now run the hook binary from the build folder, quoted, with the claude
    // argument.
    EXPECT_TRUE(settings.readAll().contains(("'" + hookPath + "' claude").toUtf8()));
    ASSERT_TRUE(testing::waitFor([&] {
        return property(bus::agentsInterface, bus::connectedProperty).toStringList() ==
               QStringList{"claude"};
    }));

    // The broken hooks file fails the connect: status 1, a message on stderr, nothing on stdout.
    auto failed = lumelo({"agents", "connect", "codex"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(failed.err.trimmed().isEmpty());
    EXPECT_EQ(failed.out, "");

    EXPECT_EQ(lumelo({"agents", "disconnect", "claude"}).status, 0);
    EXPECT_TRUE(lumelo({"agents"})
                    .out.startsWith("Claude Code: Not connected · ~/.claude/settings.json\n"));
    EXPECT_TRUE(testing::waitFor([&] {
        return property(bus::agentsInterface, bus::connectedProperty).toStringList().isEmpty();
    }));
    // An unknown tool name is a usage error, status 2.
    EXPECT_EQ(lumelo({"agents", "connect", "vim"}).status, 2);
}

TEST_F(EndToEnd, ScreenSleepStopsTheLightAndWakeResumesIt) {
    startApp();
    EXPECT_EQ(lumelo({"effect", "pulse"}).status, 0);
    ASSERT_TRUE(waitForLight(bus::effectProperty, "pulse"));
    // Samples the level and reports whether it changes within 5 s; false means the light stood
    // still for that long.
    auto levelMoves = [&] {
        const auto first = light(bus::levelProperty);
        return testing::waitFor([&] { return light(bus::levelProperty) != first; }, 5000);
    };
    ASSERT_TRUE(levelMoves());
    auto screenSaver = [&](bool active) {
        // Sent from the client connection in the form of the screen saver's ActiveChanged signal.
        auto signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver",
                                                 "org.freedesktop.ScreenSaver", "ActiveChanged");
        signal << active;
        client_->send(signal);
    };
    screenSaver(true);
    // The fade under way when the screens slept runs out; after that, stillness.
    ASSERT_TRUE(testing::waitFor([&] { return !levelMoves(); }, 30000));
    screenSaver(false);
    EXPECT_TRUE(testing::waitFor([&] { return levelMoves(); }, 30000));
}

TEST_F(EndToEnd, TerminationSignalsQuitCleanlyAndKeepTheSettings) {
    // Each round quits through a different signal and sets a different effect, so the final launch
    // can show that the last saved state survived.
    for (auto [signal, effect] : {std::pair{SIGTERM, "breathe"}, std::pair{SIGINT, "beacon"},
                                  std::pair{SIGHUP, "candle"}}) {
        SCOPED_TRACE(signal);
        // app_ is replaced; its previous process exited in the round before.
        startApp();  // the saved state of the previous round comes back
        EXPECT_EQ(lumelo({"effect", effect}).status, 0);
        ASSERT_TRUE(waitForLight(bus::effectProperty, effect));
        ::kill(pid_t(app_->processId()), signal);
        ASSERT_TRUE(app_->waitForFinished(20000));
        EXPECT_EQ(app_->exitStatus(), QProcess::NormalExit);  // not killed: the quit steps ran
        EXPECT_EQ(app_->exitCode(), 0);
        // The name is released on quit.
        EXPECT_EQ(ownerPid(), 0);
    }
    startApp();
    // Candle was set just before the SIGHUP round ended the app.
    EXPECT_EQ(light(bus::effectProperty), QVariant("candle"));
}

}  // namespace
}  // namespace lumelo

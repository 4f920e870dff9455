// lumelo as a real process driving an LED of a fake sysfs tree through a fake
// logind on a private system bus.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <climits>

#include "FakeLogind.h"
#include "TestSupport.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/light/Spring.h"

namespace lumelo {
namespace {

// LED the app is expected to choose by default: the light auto command sets LedName back to it.
const QString logo = "tpacpi::lid_logo_dot";

class LedEndToEnd : public ::testing::Test {
  protected:
    // The logo gets a range of 255 and starts at 255; the keyboard backlight gets range 2 and
    // brightness 1, which one test checks is left untouched.
    void SetUp() override {
        ASSERT_TRUE(bus_.isRunning());
        ASSERT_TRUE(systemBus_.isRunning());
        client_ = std::make_unique<QDBusConnection>(bus_.connect("client"));
        tree_.add(logo, 255, 255);
        tree_.add("tpacpi::kbd_backlight", 2, 1);
    }

    void TearDown() override {
        // Kills the app only if it still runs, so tests that already made it quit are unaffected;
        // waiting reaps it before the fixture's buses, home and tree are destroyed.
        if (app_ && app_->state() != QProcess::NotRunning) {
            app_->kill();
            app_->waitForFinished(10000);
        }
    }

    // An empty refusal gives a logind that carries out brightness writes; a text makes it refuse
    // with that reason, as the refusing test expects.
    void startLogind(const QString& refusal = {}) {
        logind_ = std::make_unique<testing::FakeLogindProcess>(
            LUMELO_FAKE_LOGIND_PATH, systemBus_.address(), tree_.root(), refusal);
        ASSERT_TRUE(logind_->isReady());
    }

    // The app and each command run get the same private session bus, private system bus, isolated
    // home and fake sysfs root, so they all see one world. Only when display_ is set does the
    // process get an X display, through the xcb platform.
    QProcessEnvironment environment() const {
        auto env = home_.environment(bus_.address());
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", systemBus_.address());
        env.insert("LUMELO_SYSFS", tree_.root());
        if (!display_.isEmpty()) {
            env.insert("DISPLAY", display_);
            env.insert("QT_QPA_PLATFORM", "xcb");
        }
        return env;
    }

    void startApp() {
        app_ = std::make_unique<QProcess>();
        app_->setProcessEnvironment(environment());
        app_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_->start(LUMELO_PATH, {});
        ASSERT_TRUE(app_->waitForStarted(20000));
        // Waits until the app answers IsOn on the bus rather than until the process merely exists,
        // so later property reads and commands find its service.
        ASSERT_TRUE(testing::waitFor([this] { return light("IsOn").isValid(); }, 30000));
    }

    // Runs one command-line invocation and returns its stdout followed by its stderr; when status
    // is given it receives the exit code.
    QString lumelo(const QStringList& arguments, int* status = nullptr) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(LUMELO_PATH, arguments);
        // Keep answering (the fake logind, the app) while the action runs.
        testing::waitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
        if (status) {
            *status = process.exitCode();
        }
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }

    // Reads one property of the light interface through the standard Properties Get call; any
    // reply that is not a normal reply, such as an error while the app is not yet up, gives an
    // invalid QVariant, which startApp polls on.
    QVariant light(const char* name) {
        auto call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                                   bus::propertiesInterface, bus::getMember);
        call << QString(bus::lightInterface) << QString(name);
        auto reply = client_->call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return {};
        }
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }

    testing::PrivateBus bus_;
    testing::PrivateBus systemBus_;
    testing::IsolatedHome home_;
    testing::FakeLedTree tree_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<testing::FakeLogindProcess> logind_;
    std::unique_ptr<QProcess> app_;
    QString display_;  // an X display for the app; offscreen when empty
};

TEST_F(LedEndToEnd, BreatheRisesOnTheLedAlongTheSpringCurve) {
    startLogind();
    startApp();
    EXPECT_EQ(light("IsHardware"), QVariant(true));
    EXPECT_EQ(light("LedName"), QVariant(logo));
    EXPECT_TRUE(lumelo({"light"}).contains("Controlling the logo light (tpacpi::lid_logo_dot)"));

    lumelo({"effect", "breathe"});
    // One breath: up to 1.0 in one fade of 2.6 s, rest, down to 0.04, rest.
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) == 255; }, 30000));
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) <= 11; }, 30000));
    // Calls logged from here on belong to the fall's end and the rise after it, so the trough
    // search starts at this index.
    const auto fallEnd = logind_->calls().size();
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) == 255; }, 30000));
    const auto calls = logind_->calls();

    // The rise after the first trough: each value v is reached when the
    // spring reaches its share of the swing, so the times implied by the
    // values sit at a constant offset from the times the values arrived.
    auto trough =
        std::min_element(calls.begin() + long(fallEnd), calls.end(),
                         [](const auto& a, const auto& b) { return a.brightness < b.brightness; });
    std::vector<testing::FakeLogind::Call> rise(trough, calls.end());
    ASSERT_GT(rise.size(), 20u);
    const double from = rise.front().brightness;
    std::vector<double> offsets;
    for (const auto& call : rise) {
        EXPECT_EQ(call.name, logo);
        // share is the progress of the swing: with the trough at 3, a value of 129 gives (129 - 3)
        // / 252 = 0.5, and 2.6 s times timeForProgress(0.5) is when the fade should reach it after
        // the rise began.
        const double share = (call.brightness - from) / (255 - from);
        if (share > 0.1 && share < 0.9) {
            offsets.push_back(call.atS - 2.6 * spring::timeForProgress(share));
        }
        if (&call != &rise.front()) {
            // &call - 1 is the previous element, valid because rise is a contiguous vector and the
            // first element is skipped.
            EXPECT_GT(call.brightness, (&call - 1)->brightness) << "the rise only rises";
        }
    }
    ASSERT_GT(offsets.size(), 10u);
    const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    // All implied start times must agree within 0.25 s, which holds only if the brightness values
    // follow the spring curve in time.
    EXPECT_LT(*high - *low, 0.25) << "the values follow the curve";
}

TEST_F(LedEndToEnd, OffDarkensAndQuittingLeavesTheLedLit) {
    startLogind();
    startApp();
    lumelo({"off"});
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) == 0; }));
    EXPECT_EQ(light("IsOn"), QVariant(false));
    EXPECT_EQ(tree_.brightness("tpacpi::kbd_backlight"), 1) << "other LEDs are left alone";

    lumelo({"effect", "candle"});
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) > 100; }));
    ::kill(pid_t(app_->processId()), SIGTERM);
    ASSERT_TRUE(testing::waitFor([&] { return app_->state() == QProcess::NotRunning; }));
    EXPECT_EQ(app_->exitCode(), 0);
    EXPECT_EQ(tree_.brightness(logo), 255);
}

// A logo the user dimmed to 10 once went to 255 while the screens slept.
TEST_F(LedEndToEnd, SleepingScreensAndQuittingGiveTheLedBackAsItWas) {
    tree_.remove(logo);
    // Recreates the logo dimmed to 10 under a heartbeat trigger, so the app must save and give
    // back both brightness and trigger.
    tree_.add(logo, 255, 10, "none [heartbeat] timer");
    const QString triggerFile = tree_.folder(logo) + "/trigger";
    auto trigger = [&] {
        QFile file(triggerFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    auto resetTrigger = [&] {  // as the kernel shows it while the trigger runs
        QFile file(triggerFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("none [heartbeat] timer\n");
    };
    auto screenSaver = [&](bool active) {
        auto signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver",
                                                 "org.freedesktop.ScreenSaver", "ActiveChanged");
        signal << active;
        client_->send(signal);
    };
    startLogind();
    startApp();
    lumelo({"effect", "candle"});
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) > 10; }, 30000));

    // Sending ActiveChanged true on the session bus makes the screens count as asleep, and the app
    // is expected to hand back the heartbeat trigger at brightness 10.
    screenSaver(true);
    ASSERT_TRUE(testing::waitFor([&] { return trigger() == "heartbeat"; }, 30000))
        << "trigger " << trigger().toStdString() << ", brightness " << tree_.brightness(logo);
    EXPECT_EQ(tree_.brightness(logo), 10);

    // After this rewrite the file reads the whole line rather than just heartbeat, so finding
    // heartbeat after quitting shows the app wrote it back itself.
    resetTrigger();
    screenSaver(false);
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) > 10; }, 30000));
    ::kill(pid_t(app_->processId()), SIGTERM);
    ASSERT_TRUE(testing::waitFor([&] { return app_->state() == QProcess::NotRunning; }));
    EXPECT_EQ(app_->exitCode(), 0);
    EXPECT_EQ(tree_.brightness(logo), 10);
    EXPECT_EQ(trigger(), "heartbeat");
}

TEST_F(LedEndToEnd, AClosedTerminalOrALostDisplayHandsTheLedBackLit) {
    startLogind();
    // First pass sends SIGHUP; second runs the app on an Xvfb display that is then torn down. Both
    // must end in a normal exit with the logo at 255.
    for (bool lostDisplay : {false, true}) {
        SCOPED_TRACE(lostDisplay ? "the display went away" : "SIGHUP");
        std::unique_ptr<testing::VirtualDisplay> display;
        if (lostDisplay) {
            display = std::make_unique<testing::VirtualDisplay>();
            if (!display->isRunning()) {
                GTEST_SKIP() << "Xvfb did not start";
            }
            display_ = display->display();
        }
        startApp();
        lumelo({"effect", "candle"});
        ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) < 255; }));
        if (lostDisplay) {
            display.reset();
        } else {
            ::kill(pid_t(app_->processId()), SIGHUP);
        }
        ASSERT_TRUE(testing::waitFor([&] { return app_->state() == QProcess::NotRunning; }));
        EXPECT_EQ(app_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tree_.brightness(logo), 255);
        // Clearing display_ keeps the next startApp off the display that was just destroyed.
        display_.clear();
    }
}

TEST_F(LedEndToEnd, ARefusingLogindMeansTheSimulatedLightWithTheReason) {
    startLogind("Session is not in foreground, refusing.");
    startApp();
    lumelo({"effect", "pulse"});
    ASSERT_TRUE(testing::waitFor([&] { return light("IsHardware") == QVariant(false); }));
    EXPECT_EQ(light("LedProblem"), QVariant("The system refused to set tpacpi::lid_logo_dot: "
                                            "Session is not in foreground, refusing."));
    EXPECT_EQ(light("LedName"), QVariant(""));
    const auto refused = logind_->calls().size();
    // The predicate never holds, so this simply waits one second while keeping events flowing,
    // giving the app time for any writes that must not come.
    testing::waitFor([] { return false; }, 1000);
    EXPECT_EQ(logind_->calls().size(), refused) << "no more writes while simulated";
    EXPECT_TRUE(lumelo({"light"}).contains("refusing"));
}

TEST_F(LedEndToEnd, AnLedThatGoesAwayAndComesBack) {
    startLogind();
    startApp();
    lumelo({"effect", "pulse"});
    // More than three logged writes show the effect is running before the LED is taken away.
    ASSERT_TRUE(testing::waitFor([&] { return logind_->calls().size() > 3; }));
    tree_.remove(logo);
    ASSERT_TRUE(testing::waitFor([&] { return light("IsHardware") == QVariant(false); }));
    EXPECT_EQ(light("LedProblem"), QVariant("The light tpacpi::lid_logo_dot is gone."));
    EXPECT_EQ(app_->state(), QProcess::Running);

    // Comes back at brightness 0, so a later value above 0 shows the app writes to it again.
    tree_.add(logo, 255, 0);
    ASSERT_TRUE(testing::waitFor([&] { return light("IsHardware") == QVariant(true); }));
    EXPECT_EQ(light("LedProblem"), QVariant(""));
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) > 0; }));
}

// An LED of the widest range the kernel allows fades in the steps one can see:
// the app keeps answering and quits at SIGTERM.
TEST_F(LedEndToEnd, AnLedOfAnyRangeKeepsTheAppAnswering) {
    tree_.remove(logo);
    // INT_MAX as both range and brightness; falling below half shows the fade crosses the range
    // while the app still answers on the bus.
    tree_.add(logo, INT_MAX, INT_MAX);
    startLogind();
    startApp();
    EXPECT_EQ(light("IsHardware"), QVariant(true));
    lumelo({"effect", "breathe"});
    ASSERT_TRUE(testing::waitFor([&] { return tree_.brightness(logo) < INT_MAX / 2; }, 30000));
    EXPECT_EQ(light("IsOn"), QVariant(true)) << "the app answers while the LED moves";
    ::kill(pid_t(app_->processId()), SIGTERM);
    ASSERT_TRUE(testing::waitFor([&] { return app_->state() == QProcess::NotRunning; }));
    EXPECT_EQ(app_->exitCode(), 0);
    EXPECT_EQ(tree_.brightness(logo), INT_MAX);
}

// No logind, and a FIFO in place of the LED's brightness file: the app starts
// on the simulated light and says why.
TEST_F(LedEndToEnd, AFifoForBrightnessDoesNotHoldTheAppUp) {
    // No logind is started here; with a FIFO in place of brightness, opening it for reading would
    // wait for a writer that never comes.
    const auto brightness = tree_.folder(logo) + "/brightness";
    QFile::remove(brightness);
    ASSERT_EQ(::mkfifo(brightness.toLocal8Bit().constData(), 0600), 0);
    startApp();
    EXPECT_EQ(light("IsHardware"), QVariant(false));
    EXPECT_EQ(light("LedProblem"),
              QVariant("Lumelo can't read the brightness of tpacpi::lid_logo_dot."));
    EXPECT_TRUE(lumelo({"light"}).contains("can't read the brightness"));
    ::kill(pid_t(app_->processId()), SIGTERM);
    ASSERT_TRUE(testing::waitFor([&] { return app_->state() == QProcess::NotRunning; }));
    EXPECT_EQ(app_->exitCode(), 0);
}

TEST_F(LedEndToEnd, TheChoiceTravelsFromTheCommandLine) {
    startLogind();
    int status = -1;
    EXPECT_TRUE(
        lumelo({"light", "use", "tpacpi::kbd_backlight"}, &status).contains("when it starts"));
    EXPECT_EQ(status, 0);
    startApp();
    EXPECT_EQ(light("LedName"), QVariant("tpacpi::kbd_backlight"));
    lumelo({"light", "auto"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(light("LedName"), QVariant(logo));
    lumelo({"light", "use", "nothing"}, &status);
    EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace lumelo

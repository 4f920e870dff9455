// lumelo with the music effect against a sound server of its own: capture
// follows the light's state, and beats of what plays reach the light.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "PulseServer.h"
#include "TestSupport.h"
#include "lumelo/contract/BusNames.h"

namespace lumelo {
namespace {

// Runs the built lumelo binary as a child process against a private D-Bus, an isolated home and a
// test sound server, then drives it with its own command line.
class MusicEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // The bus must be up before the client connection is made on it.
        ASSERT_TRUE(bus_.isRunning()) << "dbus-daemon did not start";
        client_ = std::make_unique<QDBusConnection>(bus_.connect("client"));
        ASSERT_TRUE(pulse_.start()) << "the sound server did not answer";
    }

    void TearDown() override {
        // Any child still running is killed and waited on for up to 10 s, so a failed test leaves
        // no process behind.
        for (auto* process : {&app_, &player_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    QProcessEnvironment environment() const {
        auto env = home_.environment(bus_.address());
        // PULSE_SERVER points every child (the app, pactl, sox and paplay) at the test server's
        // socket instead of the user's.
        env.insert("PULSE_SERVER", "unix:" + pulse_.socket());
        return env;
    }

    int run(const QString& program, const QStringList& arguments, QString* out = nullptr) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        // Returns -1 on a 30 s timeout or a crash, otherwise the exit code; stdout is read only on
        // a normal exit.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        if (out) {
            *out = QString::fromUtf8(process.readAllStandardOutput());
        }
        return process.exitCode();
    }

    // Record streams on the server: lumelo's capture, while it listens.
    int captures() {
        QString out;
        run("pactl", {"list", "short", "source-outputs"}, &out);
        // One line per record stream; empty lines are skipped so empty output counts as zero.
        return int(out.split('\n', Qt::SkipEmptyParts).size());
    }

    void startApp() {
        app_.setProcessEnvironment(environment());
        // The app's stderr goes to the test's own output, so its logs show up when a test fails.
        app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_.start(LUMELO_PATH, {});
        ASSERT_TRUE(app_.waitForStarted(20000));
        // The app counts as started only once it has registered its service name on the bus,
        // within 30 s.
        ASSERT_TRUE(testing::waitFor(
            [&] { return client_->interface()->isServiceRegistered(bus::serviceName).value(); },
            30000));
    }

    // Reads the light's level property through the properties interface; -1 means the call failed
    // or took over 5 s.
    double level() {
        auto call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                                   bus::propertiesInterface, bus::getMember);
        call << QString(bus::lightInterface) << QString(bus::levelProperty);
        auto reply = client_->call(call, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage
                   ? reply.arguments().at(0).value<QDBusVariant>().variant().toDouble()
                   : -1;
    }

    testing::PrivateBus bus_;
    testing::IsolatedHome home_;
    std::unique_ptr<QDBusConnection> client_;
    testing::PulseServer pulse_{{"speakers"}};
    QProcess app_;
    QProcess player_;
};

TEST_F(MusicEndToEnd, captureRunsExactlyWhileTheLightIsOnWithMusicAndBeatsReachTheLight) {
    // Launch with the saved state on and music: capture starts with the app.
    QDir().mkpath(home_.configHome() + "/com.quarnfield.lumelo");
    // The saved state is written before launch so the app starts on, at full brightness, with the
    // music effect.
    QFile defaults(home_.configHome() + "/com.quarnfield.lumelo/defaults.json");
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"isOn": true, "effect": "music", "brightness": 1.0})");
    defaults.close();
    startApp();
    EXPECT_TRUE(testing::waitFor([&] { return captures() == 1; }, 10000));

    // Each command runs a separate lumelo process that must exit 0; capture then follows: steady
    // stops it, music restarts it, off stops it and on restarts it.
    ASSERT_EQ(run(LUMELO_PATH, {"effect", "steady"}), 0);
    EXPECT_TRUE(testing::waitFor([&] { return captures() == 0; }, 10000));
    ASSERT_EQ(run(LUMELO_PATH, {"effect", "music"}), 0);
    EXPECT_TRUE(testing::waitFor([&] { return captures() == 1; }, 10000));
    ASSERT_EQ(run(LUMELO_PATH, {"off"}), 0);
    EXPECT_TRUE(testing::waitFor([&] { return captures() == 0; }, 10000));
    ASSERT_EQ(run(LUMELO_PATH, {"on"}), 0);
    EXPECT_TRUE(testing::waitFor([&] { return captures() == 1; }, 10000));

    // Eight kicks half a second apart; the light flashes with them.
    const QString clicks = home_.home() + "/clicks.wav";
    // A 0.06 s 60 Hz sine with a fade, padded with 0.44 s of silence, makes a 0.5 s period; repeat
    // 7 gives 8 clicks, 4 s in all, at 48 kHz mono.
    ASSERT_EQ(run("sox", {"-n", "-r", "48000", "-c", "1", clicks, "synth", "0.06", "sine", "60",
                          "fade", "0", "0.06", "0.05", "pad", "0.44", "0", "repeat", "7"}),
              0);
    QThread::msleep(2000);  // the null sink's long idle buffer drains first
    player_.setProcessEnvironment(environment());
    player_.start("paplay", {clicks});
    ASSERT_TRUE(player_.waitForStarted(10000));
    // A flash: a rise of 0.2 over the lowest level since the last one fell back.
    int flashes = 0;
    bool rising = false;
    double low = 1, high = 0;
    // Six seconds cover the 4 s of clicks plus slack, polled about every 5 ms.
    QDeadlineTimer deadline(6000);
    while (!deadline.hasExpired()) {
        const double now = level();
        if (!rising) {
            low = std::min(low, now);
            if (now - low > 0.2) {
                ++flashes;
                rising = true;
                high = now;
            }
        } else {
            high = std::max(high, now);
            if (high - now > 0.2) {
                rising = false;
                low = now;
            }
        }
        QThread::msleep(5);
    }
    // Eight clicks play; 6 to 10 flashes allow for a missed or split one.
    EXPECT_GE(flashes, 6);
    EXPECT_LE(flashes, 10);
}

}  // namespace
}  // namespace lumelo

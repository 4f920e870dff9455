// End to end: the listener over the real tap against a private sound server.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>

#include "PulseServer.h"
#include "TestSupport.h"
#include "lumelo/music/MusicListener.h"
#include "lumelo/music/TapProcessor.h"
#include "lumelo/platform/QtMainThread.h"
#include "lumelo/platform/QtScheduler.h"
#include "lumelo/platform/SystemAudioTap.h"
#include "lumelo/platform/SystemClock.h"

namespace lumelo::music {
namespace {

using Status = MusicListener::Status;
using lumelo::testing::PulseServer;

bool waitUntil(const std::function<bool()>& done, double timeoutS) {
    return lumelo::testing::waitFor(done, int(timeoutS * 1000));
}

class SystemAudioTapTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << "the sound server did not answer"; }

    void makeListener() {
        listener = std::make_unique<MusicListener>(
            MusicListener::Environment{.scheduler = scheduler,
                                       .clock = systemUptimeClock(),
                                       .post = qtMainThreadPost(QCoreApplication::instance()),
                                       .makeTap =
                                           [this](AudioTap::Sinks sinks) {
                                               auto tap = std::make_unique<SystemAudioTap>(
                                                   std::move(sinks));
                                               currentTap = tap.get();
                                               ++tapsMade;
                                               return tap;
                                           }},
            [this](double) { beatTimesS.push_back(systemUptimeS()); },
            [this](double level) { lastLoudness = level; });
    }

    QString track(const QString& name, double seconds, const std::vector<double>& clicksS) {
        const QString path = server.dir() + "/" + name + ".wav";
        lumelo::testing::writeClickTrack(path, seconds, clicksS);
        return path;
    }

    bool statusBecomes(const Status& wanted, double timeoutS = 6) {
        return waitUntil([&] { return listener->status().get() == wanted; }, timeoutS);
    }

    // Whether each record stream on the server is paused, as pactl tells it.
    static QStringList recordStreamsPaused() {
        QProcess pactl;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C");
        pactl.setProcessEnvironment(environment);
        pactl.start("pactl", {"list", "source-outputs"});
        pactl.waitForFinished(10000);
        QStringList paused;
        for (const auto& line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n')) {
            if (line.trimmed().startsWith("Corked:")) {
                paused << line.trimmed().mid(7).trimmed();
            }
        }
        return paused;
    }
    static bool capturePaused(bool paused, double timeoutS = 6) {
        const QStringList wanted{paused ? "yes" : "no"};
        return waitUntil([&] { return recordStreamsPaused() == wanted; }, timeoutS);
    }

    PulseServer server{{"one", "two"}};
    QtScheduler scheduler;
    std::unique_ptr<MusicListener> listener;
    SystemAudioTap* currentTap = nullptr;
    int tapsMade = 0;
    std::vector<double> beatTimesS;
    double lastLoudness = -1;
};

TEST_F(SystemAudioTapTest, hearsWhatIsPlayedAndStopsToOff) {
    makeListener();
    listener->start();
    ASSERT_TRUE(statusBecomes(Status::listening(false)));
    EXPECT_EQ(currentTap->sinkName(), "one");
    EXPECT_GE(listener->outputDelay().get(), 0.0);
    EXPECT_LT(listener->outputDelay().get(), 0.5);

    std::vector<double> clicks;
    for (double t = 0.2; t < 4; t += 0.25) {
        clicks.push_back(t);
    }
    server.launch("paplay", {"-d", "one", track("busy", 4, clicks)});
    EXPECT_TRUE(statusBecomes(Status::listening(true)));
    // Loudness shows when its sound leaves the sink, which may be later.
    EXPECT_TRUE(waitUntil([&] { return lastLoudness > 0; }, 2));

    listener->stop();
    EXPECT_EQ(listener->status().get(), Status::off());
    EXPECT_EQ(lastLoudness, 0);
    EXPECT_EQ(listener->outputDelay().get(), 0);
}

TEST_F(SystemAudioTapTest, audioIsReceivedOnlyWhileSomethingPlaysIntoTheSink) {
    makeListener();
    listener->start();
    ASSERT_TRUE(statusBecomes(Status::listening(false)));
    EXPECT_TRUE(capturePaused(true));

    // Another sink's sound does not count.
    auto* elsewhere = server.launch("paplay", {"-d", "two", track("elsewhere", 1.5, {0.2, 0.7})});
    EXPECT_FALSE(capturePaused(false, 1.5));
    EXPECT_TRUE(elsewhere->waitForFinished(5000));

    auto* player = server.launch("paplay", {"-d", "one", track("here", 2.5, {0.3, 0.8, 1.3, 1.8})});
    EXPECT_TRUE(capturePaused(false));
    EXPECT_TRUE(statusBecomes(Status::listening(true)));
    EXPECT_TRUE(waitUntil([&] { return beatTimesS.size() >= 2 && lastLoudness > 0; }, 5));

    // Once it ends: paused again, and nothing is heard from then on.
    EXPECT_TRUE(player->waitForFinished(10000));
    EXPECT_TRUE(capturePaused(true));
    EXPECT_TRUE(statusBecomes(Status::listening(false)));
    EXPECT_TRUE(waitUntil([&] { return lastLoudness == 0; }, 2));

    // And it runs again for the next one.
    server.launch("paplay", {"-d", "one", track("again", 1.5, {0.2, 0.7})});
    EXPECT_TRUE(capturePaused(false));
    EXPECT_TRUE(statusBecomes(Status::listening(true)));
}

TEST_F(SystemAudioTapTest, beatsArriveWithTheClicksLeavingTheSink) {
    makeListener();
    listener->start();
    ASSERT_TRUE(statusBecomes(Status::listening(false)));
    const double outputDelayS = listener->outputDelay().get();
    // A null sink renders up to 2 s ahead until our small fragments shorten
    // its buffer; let that silence drain so clicks play when they are sent.
    const double settledS = systemUptimeS() + 2.1;
    waitUntil([&] { return systemUptimeS() > settledS; }, 3);

    std::vector<double> clicks;
    for (int i = 0; i < 8; ++i) {
        clicks.push_back(1.0 + 0.5 * i);
    }
    const double playedAtS = systemUptimeS();
    server.launch("paplay", {"-d", "one", "--latency-msec=20", track("clicks", 5.5, clicks)});
    waitUntil([&] { return systemUptimeS() > playedAtS + 6; }, 8);

    // Once the beat tracker follows the clicks, it also expects the one that
    // would come after the last.
    std::vector<double> expected = clicks;
    expected.push_back(clicks.back() + 0.5);
    ASSERT_GE(beatTimesS.size(), 6u) << "beats heard: " << beatTimesS.size();
    ASSERT_LE(beatTimesS.size(), expected.size());
    // Each beat against the click it belongs to: the click leaves the sink at
    // its place in the file plus the sink's latency, and the beat is meant to
    // arrive 60 ms before that (a predicted one 50 ms), or as soon as it is
    // found. The player's own start-up is in the slack.
    for (double beatS : beatTimesS) {
        const double sinceStartS = beatS - playedAtS - outputDelayS + TapProcessor::beatLeadS;
        const auto nearest =
            *std::min_element(expected.begin(), expected.end(), [&](double a, double b) {
                return std::abs(a - sinceStartS) < std::abs(b - sinceStartS);
            });
        SCOPED_TRACE(nearest);
        EXPECT_GT(sinceStartS - nearest, -0.1);
        EXPECT_LT(sinceStartS - nearest, 0.4);
    }
    for (std::size_t i = 1; i < beatTimesS.size(); ++i) {
        const double gapS = beatTimesS[i] - beatTimesS[i - 1];
        EXPECT_NEAR(gapS, 0.5 * std::round(gapS / 0.5), 0.06);
    }
}

TEST_F(SystemAudioTapTest, followsTheDefaultOutputToAnotherSink) {
    makeListener();
    listener->start();
    ASSERT_TRUE(statusBecomes(Status::listening(false)));
    ASSERT_EQ(currentTap->sinkName(), "one");

    ASSERT_EQ(server.run("pactl", {"set-default-sink", "two"}), 0);
    ASSERT_TRUE(waitUntil([&] { return tapsMade == 2; }, 5));
    EXPECT_TRUE(statusBecomes(Status::listening(false)));
    EXPECT_EQ(currentTap->sinkName(), "two");

    // Sound on the old output goes unheard; on the new one it is heard.
    server.launch("paplay", {"-d", "one", track("old", 2.5, {0.1, 0.6, 1.1, 1.6, 2.1})});
    EXPECT_FALSE(statusBecomes(Status::listening(true), 2.5));
    server.launch("paplay", {"-d", "two", track("new", 2.5, {0.1, 0.6, 1.1, 1.6, 2.1})});
    EXPECT_TRUE(statusBecomes(Status::listening(true)));
    EXPECT_EQ(tapsMade, 2);
}

TEST_F(SystemAudioTapTest, withoutASoundServerTheStartFailsWithItsMessage) {
    server.kill();
    makeListener();
    listener->start();
    EXPECT_TRUE(statusBecomes(Status::failed("Couldn't listen to system audio (error -6).")));
    listener->stop();
    EXPECT_EQ(listener->status().get(), Status::off());
}

TEST_F(SystemAudioTapTest, aLostServerEndsInFailedAndTheNextStartTriesAgain) {
    makeListener();
    listener->start();
    ASSERT_TRUE(statusBecomes(Status::listening(false)));

    server.kill();
    EXPECT_TRUE(statusBecomes(Status::failed("Couldn't listen to system audio (error -6).")));
    EXPECT_EQ(tapsMade, 2);  // one attempt to start over

    ASSERT_TRUE(server.start());
    listener->start();
    EXPECT_TRUE(statusBecomes(Status::listening(false)));
}

TEST_F(SystemAudioTapTest, theCaptureComesBackByItselfWhenTheServerRestarts) {
    makeListener();
    listener->start();
    ASSERT_TRUE(statusBecomes(Status::listening(false)));

    server.kill();
    ASSERT_TRUE(statusBecomes(Status::failed("Couldn't listen to system audio (error -6).")));
    ASSERT_TRUE(server.start());
    // Nobody calls start: the listener's own tries find the server again.
    EXPECT_TRUE(statusBecomes(Status::listening(false), 2 * MusicListener::maxRetryS));
    server.launch("paplay", {"-d", "one", track("back", 2.5, {0.1, 0.6, 1.1, 1.6, 2.1})});
    EXPECT_TRUE(statusBecomes(Status::listening(true)));
}

TEST_F(SystemAudioTapTest, aFrozenServerNeverHoldsTheMainThreadAndTheStartGivesUp) {
    server.freeze();
    makeListener();
    listener->start();  // returns without the server
    EXPECT_EQ(listener->status().get(), Status::off());
    // Meanwhile the main thread goes on: timers fire, posted work runs.
    bool ticked = false;
    scheduler.schedule(0.05, [&] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }, 2));
    EXPECT_TRUE(statusBecomes(Status::failed(MusicListener::startTimedOutMessage()),
                              MusicListener::startTimeLimitS + 5));
    listener->stop();
    EXPECT_EQ(listener->status().get(), Status::off());

    server.thaw();
    listener->start();
    EXPECT_TRUE(statusBecomes(Status::listening(false)));
}

}  // namespace
}  // namespace lumelo::music
